#include "model/CodePage.h"
#include "model/DeviceColumns.h"
#include "model/SlotText.h"
#include "report/SiteReport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>

using namespace qn520;

namespace {

Configuration Site(int devices) {
    Configuration config = Configuration::Blank();
    config.settings.station = 4;
    config.settings.faultHours = 7;
    config.settings.momentarySeconds = 15;
    config.settings.armHour = 9, config.settings.armMinute = 30;
    config.settings.level1Capcode = QStringLiteral("1234567");
    config.zones = ZoneLampList(QStringList{"East Wing=001", "Caf\u00e9 Hall=002"});
    for (int i = 1; i <= devices; ++i) {
        DeviceSlot& slot = config.devices[i];
        slot.deviceId = 1000 + i;
        slot.deviceFlags = kTypeLatching | kFlagActive;
        slot.outputFlags = kOutputSound;
        slot.domeId = 3;
        // Every third device lights both zone lamps, the others the second; bit 5 has no zone
        // lamp and no column.
        slot.zoneMask = i % 3 == 0 ? 0b100011 : 0b10;
        StoreField(slot.capcode, QByteArray::number(500 + i));
        StoreField(slot.text, ToAnsi(QStringLiteral("Room %1 K\u00fcche").arg(200 + i)));
    }
    return config;
}

} // namespace

class TestSiteReport : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString pdftotext_;

    // The PDF's text, pages separated by form feeds.
    QString PdfText(const QString& path) {
        QProcess process;
        process.start(pdftotext_, {"-layout", "-enc", "UTF-8", path, "-"});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QStringLiteral("<pdftotext failed: %1>")
                .arg(QString::fromUtf8(process.readAllStandardError()));
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        pdftotext_ = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    }

    // The zone lamps (by their headings' positions on the matrix's header line) marked on the
    // matrix's line of a device.
    static QList<int> MarkedZones(const QString& header, const QString& line,
                                  const QStringList& headings) {
        QList<int> starts;
        for (const QString& heading : headings)
            starts << int(header.indexOf(heading));
        QList<int> zones;
        for (qsizetype at = line.indexOf(u'X'); at >= 0; at = line.indexOf(u'X', at + 1)) {
            int nearest = 0;
            for (int z = 1; z < starts.size(); ++z)
                if (std::abs(starts[z] - at) < std::abs(starts[nearest] - at))
                    nearest = z;
            zones << nearest;
        }
        return zones;
    }

    // The PDF holds the title, the source, the site values, the zone lamps and every device's
    // values, then on a page of its own the zone matrix with a mark for each zone lamp a
    // device lights; a long table continues on further pages under its header row, and every
    // page is numbered.
    void pdfHoldsTheReport_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("minPages");
        QTest::newRow("three devices") << 3 << 1;
        QTest::newRow("every slot used") << kLastSlot << 9;
    }
    void pdfHoldsTheReport() {
        QFETCH(int, devices);
        QFETCH(int, minPages);
        if (pdftotext_.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const Configuration config = Site(devices);
        const auto document = SiteReportDocument(config, QStringLiteral("/sites/office/QN520.ini"),
                                                 QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
        const QString path = dir_.filePath(QStringLiteral("report-%1.pdf").arg(devices));
        const Result<> written = WriteReportPdf(*document, path);
        QVERIFY2(written.ok(), qPrintable(written.message()));

        const QString text = PdfText(path);
        const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        QVERIFY2(pages.size() >= minPages, qPrintable(text.left(2000)));
        auto has = [&text](const QString& part) {
            if (!text.contains(part))
                qWarning("missing: %s", qPrintable(part));
            return text.contains(part);
        };
        QVERIFY(has(QStringLiteral("QN520 Site Report")));
        QVERIFY(has(QStringLiteral("/sites/office/QN520.ini")));
        QVERIFY(has(QStringLiteral("2024")));
        for (const char* value :
             {"Station for Reports", "Fault Window in Hours", "Momentary Time in Sec.", "9:30 PM",
              "6:00 AM", "1234567", "East Wing", "Caf\u00e9 Hall"})
            QVERIFY(has(QString::fromUtf8(value)));
        for (int i = 1; i <= devices; ++i) {
            QVERIFY(has(QStringLiteral("Room %1 K\u00fcche").arg(200 + i)));
            QVERIFY(has(QString::number(1000 + i)));
        }
        QVERIFY(has(QStringLiteral("Devices (%1 used)").arg(devices)));
        const QRegularExpression deviceHeader(QStringLiteral("Slot +Device ID +Text +Type"));
        const QRegularExpression matrixHeader(
            QStringLiteral("Slot +Device ID +Text +East Wing \\(001\\) +Caf\u00e9 Hall \\(002\\)"));
        int matrixPage = -1;
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(
                pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())),
                qPrintable(pages[p].right(300)));
            if (pages[p].trimmed().startsWith(QStringLiteral("Zone Matrix")))
                matrixPage = p;
            // Each table's header row on every page it continues on.
            if (p > 0)
                QVERIFY2(pages[p].contains(matrixPage < 0 ? deviceHeader : matrixHeader),
                         qPrintable(pages[p].left(300)));
        }
        QVERIFY2(matrixPage > 0, "the zone matrix starts a page");
        // Its heading is on that page alone, not also at the foot of the page before.
        QCOMPARE(text.count(QStringLiteral("Zone Matrix")), 1);
        QVERIFY(!pages[matrixPage].contains(deviceHeader));

        // A device's line of the matrix marks the zone lamps it lights.
        const QStringList headings = {QStringLiteral("East Wing (001)"),
                                      QString::fromUtf8("Caf\u00e9 Hall (002)")};
        int rows = 0;
        for (int p = matrixPage; p < pages.size(); ++p) {
            const QStringList lines = pages[p].split(u'\n');
            const auto header = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                return l.contains(matrixHeader);
            });
            QVERIFY(header != lines.end());
            for (auto line = header + 1; line != lines.end(); ++line) {
                const QRegularExpressionMatch row =
                    QRegularExpression(QStringLiteral("^\\s*(\\d+) +(\\d+) +Room")).match(*line);
                if (!row.hasMatch())
                    continue;
                const int slot = row.captured(1).toInt();
                QCOMPARE(row.captured(2).toInt(), 1000 + slot);
                const QList<int> expected = slot % 3 == 0 ? QList<int>{0, 1} : QList<int>{1};
                QCOMPARE(MarkedZones(*header, *line, headings), expected);
                ++rows;
            }
        }
        QCOMPARE(rows, devices);
    }

    // The device table's columns are as wide as their longest word: a search of the PDF
    // finds every word of a type, a priority, the outputs and the column names whole.
    void wordsAreWhole() {
        if (pdftotext_.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Configuration config = Site(0);
        const std::uint16_t types[] = {kTypeMomentary, kTypeFollower, kTypeLatching};
        for (int i = 1; i <= 6; ++i) {
            DeviceSlot& slot = config.devices[i];
            slot.deviceId = 1000 + i;
            slot.deviceFlags = types[i % 3] | kFlagActive | (i % 2 ? kFlagEmergency : 0);
            slot.outputFlags = 0x1F;
            slot.zoneMask = 0b11;
        }
        const auto document = SiteReportDocument(config, QStringLiteral("words"), {});
        const QString path = dir_.filePath(QStringLiteral("words.pdf"));
        QVERIFY(WriteReportPdf(*document, path).ok());
        QStringList words = DeviceTypeNames() + DevicePriorityNames() + DeviceColumnNames();
        words << OutputsText(0x1F).split(u' ') << QStringLiteral("Wing") << QStringLiteral("Hall");
        const QStringList found =
            PdfText(path).split(QRegularExpression(QStringLiteral("[\\s,;]+")));
        for (QString word : words) {
            for (const QString& part : word.remove(u',').split(u' '))
                QVERIFY2(found.contains(part), qPrintable(part));
        }
    }

    // An empty table and an empty zone lamp list say so instead of showing empty tables.
    void emptyConfiguration() {
        Configuration config = Configuration::Blank();
        config.zones.clear();
        const auto document = SiteReportDocument(
            config, QStringLiteral("values entered in the tool"), QDateTime::currentDateTime());
        const QString text = document->toPlainText();
        QVERIFY(text.contains(QStringLiteral("No zone lamps.")));
        QVERIFY(text.contains(QStringLiteral("Devices (0 used)")));
        QVERIFY(text.contains(QStringLiteral("No device is programmed.")));
        QVERIFY(!text.contains(QStringLiteral("Device ID")));
    }

    // A file that cannot be written gives the usual message and leaves nothing behind.
    void unwritablePath() {
        const auto document = SiteReportDocument(Site(1), QString(), QDateTime::currentDateTime());
        const QString path = dir_.filePath(QStringLiteral("no/such/folder/report.pdf"));
        const Result<> written = WriteReportPdf(*document, path);
        QVERIFY(!written.ok());
        QVERIFY2(written.message().startsWith(QStringLiteral("Unable to write to ") + path + u'\n'),
                 qPrintable(written.message()));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestSiteReport)
#include "test_sitereport.moc"
