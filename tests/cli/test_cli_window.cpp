// qn520-cli and the window side by side: the same file sent by each leaves the same record in
// a controller, and a controller loaded by each gives the same file.
#include "CliHarness.h"
#include "FindControl.h"
#include "SimHarness.h"

#include "app/QN520Main.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;
using namespace qn520::clitest;
using qn520::simtest::SimProcess;

namespace {

// The window with COM1 standing for a simulator.
struct Window {
    explicit Window(const QString& line) : zones(frm.zoneLampList(), &frm) {
        frm.setZonesFrm(&zones);
        ComPortMap ports;
        ports.setOverride(1, line);
        frm.SetComPortMap(ports);
        frm.show();
    }
    void click(const char* button) {
        QTest::mouseClick(FindControl<QPushButton>(&frm, button), Qt::LeftButton);
    }
    // Clicks a transfer button and waits for the transfer's end; the status it ended with.
    QString transfer(const char* button) {
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        click(button);
        if (!finished.wait(120000))
            return QStringLiteral("<no end>");
        return FindControl<QStatusBar>(&frm, "StatusBar1")->currentMessage();
    }
    // Clicks a file button with the file dialog answering path.
    void file(const char* button, const QString& path) {
        SetFileDialogHook([path](const FileDialogRequest&) { return path; });
        click(button);
        SetFileDialogHook({});
    }

    TQN520Frm frm;
    TZonesFrm zones;
};

} // namespace

class TestCliWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QStringList messages_;

private slots:
    void init() {
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_.append(text); });
    }
    void cleanup() { SetMessageHook({}); }

    // "Load from File" then "Send to QN520" in the window, and qn520-cli send of the same
    // file: each controller's record of what it received is the same, byte for byte, and the
    // clocks they were set to lie within the seconds between the two sends.
    void sendsAlike() {
        const QString file = dir_.filePath("site.ini");
        WriteFile(file, SiteFile());
        const QString windowRecord = dir_.filePath("window.ini"),
                      cliRecord = dir_.filePath("cli.ini");
        SimProcess windowSim({"--station", "5", "--save", windowRecord});
        SimProcess cliSim({"--station", "5", "--save", cliRecord});

        Window window(windowSim.path());
        window.file("FileLoadBtn", file);
        QCOMPARE(window.transfer("SendBtn"), QString("Done Sending all Data"));
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
        const CliResult r = RunCli({"send", file, "--port", cliSim.path()});
        QCOMPARE(r.exitCode, 0);

        for (SimProcess* sim : {&windowSim, &cliSim})
            QVERIFY2(sim->waitForLog("configuration replaced"), qPrintable(sim->log()));
        QCOMPARE(Bytes(cliRecord), Bytes(windowRecord));
        const QDateTime windowClock = ClockSet(windowSim.log()), cliClock = ClockSet(cliSim.log());
        QVERIFY(windowClock.isValid() && cliClock.isValid());
        QVERIFY2(windowClock.secsTo(cliClock) >= 0 && windowClock.secsTo(cliClock) <= 10,
                 qPrintable(windowClock.toString() + " / " + cliClock.toString()));
    }

    // "Load from QN520" then "Save to File" in the window, and qn520-cli load: the same file,
    // byte for byte.
    void loadsAlike() {
        const QString windowFile = dir_.filePath("window-backup.ini"),
                      cliFile = dir_.filePath("cli-backup.ini");
        SimProcess sim({});
        Window window(sim.path());
        QCOMPARE(window.transfer("LoadBtn"), QString("Version 1.2 Done Receiving Data"));
        window.file("FileSaveBtn", windowFile);
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
        const CliResult r = RunCli({"load", "--port", sim.path(), "--output", cliFile});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(Bytes(cliFile), Bytes(windowFile));
    }
};

QTEST_MAIN(TestCliWindow)
#include "test_cli_window.moc"
