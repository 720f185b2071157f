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
#include "ui/Messages.h"

#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;
using qn520::simtest::SimProcess;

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
        QCOMPARE(history->at(0).summary, QStringLiteral("Loaded from station 1 on COM1"));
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
    // in the window's table.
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
    }
};

QTEST_MAIN(TestSiteBookWindow)
#include "test_sitebookwindow.moc"
