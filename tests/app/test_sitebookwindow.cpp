// The window with a site book: "Site Book..." and the offer to record after a load, against
// the real simulator.
#include "FindControl.h"
#include "ModalDriver.h"
#include "SimHarness.h"
#include "app/QN520Main.h"
#include "book/SiteBook.h"
#include "config/ConfigFile.h"
#include "model/CodePage.h"
#include "model/ConfigCompare.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"

#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;
using qn520::simtest::SimProcess;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSiteBookWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QStringList messages_;

private slots:
    void init() {
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_.append(text); });
        // A second load asks about the first one's unsaved values: they are thrown away.
        SetSaveAnswerHook([](const QString&) { return SaveAnswer::Discard; });
    }
    void cleanup() {
        SetMessageHook({});
        SetSaveAnswerHook({});
        SetFileDialogHook({});
    }

    // A completed load offers to record under the name last used for the port and station;
    // the same configuration again is no new version.
    void loadOffersToRecord() {
        SimProcess sim({});
        TQN520Frm frm;
        ComPortMap ports = ComPortMap::FromSystem();
        ports.setOverride(1, sim.path());
        frm.SetComPortMap(ports);
        const QString folder = dir_.filePath("book");
        frm.setBookFolder(folder);
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);

        QStringList suggested;
        auto answer = [&suggested](const QString& name) {
            return [&suggested, name](QDialog* asked) {
                auto* input = qobject_cast<QInputDialog*>(asked);
                QVERIFY(input);
                suggested << input->textValue();
                input->setTextValue(name);
                input->accept();
            };
        };
        {
            ModalDriver driver(answer("north"));
            frm.LoadBtnClick();
            QVERIFY(finished.wait(20000));
            QVERIFY(driver.ran());
        }
        QCOMPARE(messages_, QStringList());
        QVERIFY2(frm.statusBar()->currentMessage().startsWith("north: first version "),
                 qPrintable(frm.statusBar()->currentMessage()));
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        Result<QList<BookVersion>> history = book->History("north");
        QVERIFY(history);
        QCOMPARE(history->size(), 1);
        // The port is named by its device, as the command-line tool names it.
        QCOMPARE(history->at(0).summary, "Loaded from station 1 on " + sim.path());
        {
            ModalDriver driver(answer("north"));
            frm.LoadBtnClick();
            QVERIFY(finished.wait(20000));
            QVERIFY(driver.ran());
        }
        QCOMPARE(suggested, (QStringList{"", "north"}));
        QVERIFY2(frm.statusBar()->currentMessage().startsWith("north unchanged since version "),
                 qPrintable(frm.statusBar()->currentMessage()));
        history = book->History("north");
        QCOMPARE(history->size(), 1);

        // "Site Book..." shows the book with its controller.
        QStringList listed;
        ModalDriver driver([&listed](QDialog* dialog) {
            auto* controllers = FindControl<QListWidget>(dialog, "ControllerLst");
            for (int i = 0; i < controllers->count(); ++i)
                listed << controllers->item(i)->text();
        });
        auto* button = FindControl<QPushButton>(&frm, "SiteBookBtn");
        QCOMPARE(button->accessibleName(), QStringLiteral("Site Book..."));
        button->click();
        QVERIFY(driver.ran());
        QCOMPARE(driver.title(), QStringLiteral("Site Book"));
        QCOMPARE(listed, QStringList{"north"});
    }

    // After a load the book gets what the controller sent: its settings, its zone lamps and
    // only the devices it sent, not the devices of slots it does not use that the load left
    // in the window's table; the same file as "qn520-cli backup" records of that controller.
    void recordsWhatTheControllerSent() {
        Configuration controller = Configuration::Blank();
        for (int slot = 1; slot <= 4; ++slot) {
            controller.devices[slot].deviceId = 1000 + slot;
            StoreField(controller.devices[slot].text, ToAnsi(QStringLiteral("Bed %1").arg(slot)));
        }
        controller.settings.faultHours = 7;
        const QString file = dir_.filePath("four.ini");
        QVERIFY(SaveConfiguration(file, controller.settings, controller.zones, controller.devices,
                                  TimeNotation::FromSystem())
                    .ok());
        SimProcess sim({"--config", file});
        TQN520Frm frm;
        ComPortMap ports;
        ports.setOverride(1, sim.path());
        frm.SetComPortMap(ports);
        for (int slot = 101; slot <= 140; ++slot)
            frm.deviceTable()[slot].deviceId = slot;
        const QString folder = dir_.filePath("sent-book");
        frm.setBookFolder(folder);
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        {
            ModalDriver driver([](QDialog* asked) {
                auto* input = qobject_cast<QInputDialog*>(asked);
                QVERIFY(input);
                input->setTextValue("four");
                input->accept();
            });
            frm.LoadBtnClick();
            QVERIFY(finished.wait(20000));
            QVERIFY(driver.ran());
        }
        QCOMPARE(messages_, QStringList());
        // The load keeps the slots the controller does not use, as it always has.
        QCOMPARE(frm.deviceTable().UsedCount(), 44);
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        const Result<Configuration> recorded = book->Version("four", "HEAD");
        QVERIFY2(recorded, qPrintable(recorded.message()));
        QCOMPARE(recorded->devices.UsedCount(), 4);
        QCOMPARE(recorded->settings.faultHours, 7);
        QCOMPARE(CompareConfigurations(*recorded, controller), QList<Difference>());

        const QString cliBook = dir_.filePath("cli-book");
        QProcess cli;
        cli.start(QStringLiteral(QN520_CLI_BINARY),
                  {"backup", "--book", cliBook, "--name", "four", "--port", sim.path(), "--quiet"});
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(FileBytes(folder + "/four.ini"), FileBytes(cliBook + "/four.ini"));
    }

    // "Open This Version" opens the version as a configuration of its own: no device of the
    // file open before stays, the document has no file (the caption names "NAME.ini@REV"),
    // nothing is unsaved, and a save asks for a file instead of writing into the file that was
    // open before.
    void openVersion() {
        const QString folder = dir_.filePath("open-book");
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        Configuration version = Configuration::Blank();
        version.devices[1].deviceId = 11;
        version.devices[2].deviceId = 12;
        version.settings.faultHours = 5;
        const Result<Recorded> recorded = book->Record("north", version, "Recorded by hand");
        QVERIFY(recorded);
        const QString shortId = recorded->id.left(7);
        Configuration site = Configuration::Blank();
        for (int slot : {1, 50, 51})
            site.devices[slot].deviceId = 900 + slot;
        site.settings.faultHours = 3;
        const QString sitePath = dir_.filePath("site.ini");
        QVERIFY(SaveConfiguration(sitePath, site.settings, site.zones, site.devices,
                                  TimeNotation::FromSystem())
                    .ok());
        const QByteArray siteBytes = FileBytes(sitePath);

        TQN520Frm frm;
        QVERIFY(frm.OpenFile(sitePath));
        frm.setBookFolder(folder);
        QStringList asked;
        SetSaveAnswerHook([&asked](const QString& question) {
            asked << question;
            return SaveAnswer::Save;
        });
        using Mode = FileDialogRequest::Mode;
        QList<Mode> dialogs;
        const QString savedAs = dir_.filePath("saved-as.ini");
        SetFileDialogHook([&](const FileDialogRequest& request) {
            dialogs << request.mode;
            return request.mode == Mode::Save ? savedAs : QString();
        });
        {
            ModalDriver driver([](QDialog* dialog) {
                FindControl<QTableWidget>(dialog, "VersionGrid")->selectRow(0);
                FindControl<QPushButton>(dialog, "OpenBtn")->click();
            });
            FindControl<QPushButton>(&frm, "SiteBookBtn")->click();
            QVERIFY(driver.ran());
        }
        QCOMPARE(messages_, QStringList());
        QCOMPARE(asked, QStringList());
        const QString name = "north.ini@" + shortId;
        QCOMPARE(frm.windowTitle(), QString::fromLatin1(kWindowTitle) + " - " + name);
        QVERIFY(frm.document().filePath().isEmpty());
        QVERIFY(!frm.document().isModified());
        QCOMPARE(frm.deviceTable().UsedCount(), 2);
        QCOMPARE(frm.deviceTable()[1].deviceId, 11);
        QCOMPARE(frm.ReadSiteSettings().faultHours, 5);

        // Nothing edited: nothing is asked before another file is opened.
        frm.FileLoadBtnClick();
        QCOMPARE(asked, QStringList());
        QCOMPARE(dialogs, QList<Mode>{Mode::Open});
        // After an edit the question names the version, and Save asks for a file.
        FindControl<QLineEdit>(&frm, "FaultTxt")->setText("9");
        QCOMPARE(frm.windowTitle(), QString::fromLatin1(kWindowTitle) + " - " + name + "*");
        frm.FileLoadBtnClick();
        QCOMPARE(asked, QStringList{"Save changes to " + name + "?"});
        QCOMPARE(dialogs, (QList<Mode>{Mode::Open, Mode::Save, Mode::Open}));
        QCOMPARE(FileBytes(sitePath), siteBytes);
        const Result<Configuration> saved = ReadConfigurationVersion(savedAs);
        QVERIFY2(saved, qPrintable(saved.message()));
        QCOMPARE(saved->devices.UsedCount(), 2);
        QCOMPARE(saved->settings.faultHours, 9);
    }
};

QTEST_MAIN(TestSiteBookWindow)
#include "test_sitebookwindow.moc"
