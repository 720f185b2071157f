// Help of the Windows build under Wine, from wherever the programs' folder is: the installed
// folder, the zip unpacked anywhere. scripts/test-windows-e2e.sh copies this program beside
// the packaged qn520.exe and runs it from there, with the shell's program for HTML files a
// stand-in that writes what it was asked to open into the file QN520_OPENED names. "Help" and
// F1 open the packaged user guide with it, and no message is shown.
#include "FindControl.h"
#include "app/QN520Main.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

using namespace qn520;

class TestWinHelp : public QObject {
    Q_OBJECT
    QStringList messages_;

private slots:
    void initTestCase() {
        SetMessageHook([this](MessageKind, const QString& text) { messages_ << text; });
        QVERIFY2(!qEnvironmentVariableIsEmpty("QN520_OPENED"), "QN520_OPENED is not set");
    }

    void opensTheGuideOfTheFolder_data() {
        QTest::addColumn<bool>("key");
        QTest::newRow("the Help button") << false;
        QTest::newRow("F1") << true;
    }
    void opensTheGuideOfTheFolder() {
        QFETCH(bool, key);
        const QString record = qEnvironmentVariable("QN520_OPENED");
        QFile::remove(record);
        messages_.clear();
        TQN520Frm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        if (key) {
            frm.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&frm));
            QTest::keyClick(&frm, Qt::Key_F1);
        } else {
            FindControl<QPushButton>(&frm, "HelpBtn")->click();
        }
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 20000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString opened = QString::fromLocal8Bit(file.readAll()).trimmed();
        opened.remove(u'"');
        const QString guide = QDir::toNativeSeparators(
            QDir(QCoreApplication::applicationDirPath()).filePath("doc/user-guide.html"));
        QVERIFY2(opened.compare(guide, Qt::CaseInsensitive) == 0,
                 qPrintable(opened + " is not " + guide));
    }
};

QTEST_MAIN(TestWinHelp)
#include "test_winhelp.moc"
