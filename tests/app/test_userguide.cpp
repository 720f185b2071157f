// The user guide that Help opens: beside the built program, self-contained, and explaining
// every status text a transfer reports.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

// Reads the guide once from the source tree and lets the later tests search that one string for
// links, outside references and status texts. Qt Test runs initTestCase before the other slots and
// skips them when it fails, so guide_ is filled wherever it is used. The checks are plain text and
// pattern searches with no HTML parsing, so attributes in the guide have to be spelled just as the
// tests spell them. Two tests also look for the copies that stand beside the program named by
// QN520_BINARY.
class TestUserGuide : public QObject {
    Q_OBJECT
    QString guide_;

private slots:
    void initTestCase() {
        // The source folder is a string literal set by the build and joined to the path at compile
        // time, so the test finds the guide from whatever folder it is run in.
        QFile file(QStringLiteral(QN520_SOURCE_DIR "/doc/user-guide.html"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        guide_ = QString::fromUtf8(file.readAll());
    }

    void besideTheBuiltProgram() {
        QFile copy(QFileInfo(QStringLiteral(QN520_BINARY)).dir().filePath("user-guide.html"));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
        // Comparing the whole text also catches a stale copy left by an earlier build, not just a
        // missing one.
        QCOMPARE(QString::fromUtf8(copy.readAll()), guide_);
    }

    // Nothing is fetched from elsewhere: it opens the same without a network.
    void selfContained() {
        // The search covers prose as well as markup, so a guide that merely shows a web address
        // fails. With "src=" ruled out, a picture embedded as data in an image tag fails too.
        for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url("})
            QVERIFY2(!guide_.contains(QLatin1String(outside), Qt::CaseInsensitive), outside);
        QVERIFY(guide_.startsWith("<!DOCTYPE html>"));
        QVERIFY(guide_.contains("<html lang=\"en\">"));
        QVERIFY(guide_.contains("<title>"));
    }

    // Every link inside the page leads to a place in it.
    void linksLeadSomewhere() {
        // The capture is the part between # and the closing quote: href="#ports" needs id="ports"
        // somewhere in the page. Links to other files have no # right after the quote and are not
        // matched.
        const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
        int links = 0;
        for (const auto& match : link.globalMatch(guide_)) {
            ++links;
            QVERIFY2(guide_.contains(QStringLiteral("id=\"%1\"").arg(match.captured(1))),
                     qPrintable(match.captured(1)));
        }
        // Without a match the loop checks nothing and would pass, so a least number of links is
        // required.
        QVERIFY(links >= 10);
    }

    // Every picture of the window in doc/screenshots is linked, and is beside the built guide
    // as the package puts it beside the installed one.
    void linksTheScreenshots() {
        const QStringList shots = QDir(QStringLiteral(QN520_SOURCE_DIR "/doc/screenshots"))
                                      .entryList({QStringLiteral("*.png")}, QDir::Files);
        // QDir gives an empty list for a missing folder, which would let the loop below pass
        // without checking a picture.
        QVERIFY(shots.size() >= 3);
        const QDir built = QFileInfo(QStringLiteral(QN520_BINARY)).dir();
        for (const QString& shot : shots) {
            // The link is relative to the guide, so the same text serves as the href and as the
            // path below the built program's folder.
            const QString link = QStringLiteral("screenshots/") + shot;
            QVERIFY2(guide_.contains(QStringLiteral("href=\"%1\"").arg(link)), qPrintable(link));
            QVERIFY2(QFileInfo::exists(built.filePath(link)), qPrintable(built.filePath(link)));
        }
    }

    void explainsEveryStatusText_data() {
        QTest::addColumn<QString>("text");
        // Texts with a changing part, such as a slot number or a file name, are listed only up to
        // or after that part. The search respects case, and a line break inside a phrase in the
        // guide's source makes it fail. Each text is also its row's name, so a failure says which
        // one is missing.
        for (const char* text : {"Trying to Connect to Station",
                                 "Connected to Station",
                                 "Error connecting to Station",
                                 "Error getting ack to QNS command",
                                 "Error getting general data",
                                 "Received General Data",
                                 "Received Device",
                                 "Done Receiving Data",
                                 "Error Receiving Device Data",
                                 "Load cancelled",
                                 "Error getting ack to QNR command",
                                 "Error getting ack to sending of General Data",
                                 "General Data sent",
                                 "Data Sent for Device",
                                 "Error getting ack for sending of Device",
                                 "Done Sending all Data",
                                 "Send cancelled",
                                 "No devices received yet",
                                 "device received, slot",
                                 "Compared: the controller holds the same configuration",
                                 "Compare found",
                                 "Verified: the controller holds what was sent",
                                 "Verify found",
                                 "Stop sending?",
                                 "Cancel it and close the tool?",
                                 "Check the ports to scan and press Scan.",
                                 "No serial device found. Plug in the adapter.",
                                 "Check at least one port to scan.",
                                 "Choose it and press Use.",
                                 "Scan stopped;",
                                 "No controller answered.",
                                 "some ports could not be scanned",
                                 "Saved to",
                                 "Loaded from",
                                 "Not saved:",
                                 "Not loaded:",
                                 "Exported",
                                 "Imported",
                                 "was not imported; the device table is as it was.",
                                 "Cannot open serial port",
                                 "Cannot set up serial port",
                                 "Error: Cannot send data out serial port",
                                 "Error: Cannot read from serial port",
                                 "is not a valid integer value",
                                 "No Item is Selected",
                                 "dialout"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void explainsEveryStatusText() {
        QFETCH(QString, text);
        QVERIFY(guide_.contains(text));
    }
};

QTEST_GUILESS_MAIN(TestUserGuide)
#include "test_userguide.moc"
