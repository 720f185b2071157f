/*
 * Checks the main window through its named controls: start values, accessible names, keyboard use,
 * help, file actions, clock, site settings, busy state and the Zone Lamps dialog. Qt Test calls
 * init before and cleanup after every test function and every data row, so changes made to the
 * window by one test do not reach the next. Tests find controls by object name, act on them or
 * call the window directly, then compare field texts, the settings read back and the device table.
 * Message boxes and file dialogs are replaced by hooks, so messages end up in a shared list that
 * tests expect to be empty or to hold exact entries.
 */
#include "FindControl.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "PaintCounter.h"
#include "app/QN520Main.h"
#include "model/ShortDate.h"
#include "ui/DevicePage.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"
#include "ui/RadioGroup.h"
#include "ui/Zone.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace qn520;

// The private slots are what Qt Test runs. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row and picks up its values
// with QFETCH.
class TestMainWindow : public QObject {
    Q_OBJECT
    QList<QPair<MessageKind, QString>> messages_;
    // Filled by init and handed back in cleanup, so both are valid only inside a running test. The
    // zone lamp form is held beside the main window, which reaches it through a pointer that
    // handlerErrorShown sets to null.
    std::unique_ptr<TQN520Frm> frm_;
    std::unique_ptr<TZonesFrm> zonesFrm_;

    // Searches the window anew on each call and keeps no pointer, so a result always belongs to
    // the window of the current test. Name the type when more than the QWidget interface is
    // needed.
    template <class T = QWidget> T* get(const char* name) const {
        return FindControl<T>(frm_.get(), name);
    }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    RadioGroup* group(const char* name) const { return get<RadioGroup>(name); }

private slots:
    // The window has the tool's icon, drawn at the sizes a desktop asks for.
    void windowIcon() {
        // A non-null icon may still lack a usable picture at some size, so each size is rendered
        // too; a failure prints the size.
        const QIcon icon = frm_->windowIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 32, 64})
            QVERIFY2(!icon.pixmap(size).isNull(), qPrintable(QString::number(size)));
    }

    // Covers the three outcomes of a COM number: 1 is the first device of the list, 3 is set by an
    // override, and 2 has neither. The label must follow both a new port map and a new number in
    // the field.
    void comDeviceLabelFollowsTheNumber() {
        ComPortMap ports(QStringList{"/dev/ttyUSB0"});
        ports.setOverride(3, "/tmp/qn520-line");
        frm_->SetComPortMap(ports);
        auto* label = get<QLabel>("ComDevLbl");
        QCOMPARE(label->text(), QStringLiteral("COM1 = /dev/ttyUSB0"));
        edit("ComTxt")->setText("3");
        QCOMPARE(label->text(), QStringLiteral("COM3 = /tmp/qn520-line"));
        edit("ComTxt")->setText("2");
        QCOMPARE(label->text(), QStringLiteral("COM2: no serial device"));
    }

    // The message hook goes in before the window opens, so that a message raised while opening is
    // recorded as well. The list is cleared first because the same test object serves all tests.
    void init() {
        messages_.clear();
        SetMessageHook([this](MessageKind kind, const QString& text) {
            messages_.append({kind, text});
        });
        QVERIFY(test::OpenMainWindow(frm_, zonesFrm_));
    }
    // Reverse order of init: the window is closed while the hook is still in place, so anything it
    // reports on closing goes to the list and not to a real message box.
    void cleanup() {
        test::CloseMainWindow(frm_, zonesFrm_);
        SetMessageHook({});
    }

    // Fixes the values a fresh window shows before any file or controller has been read. Later
    // tests build on them, such as arm hour 8 in arrowKeys and fault position 1 in
    // fileLoadShowsThePositionItSets.
    void initialState() {
        QCOMPARE(frm_->windowTitle(), QStringLiteral("Quenvara 520 Programming 1.00"));
        QCOMPARE(frm_->size(), QSize(636, 551));
        QCOMPARE(get<QTabWidget>("PageControl1")->currentWidget()->objectName(),
                 QStringLiteral("GeneralPage"));
        QCOMPARE(get<QTabWidget>("PageControl1")->tabText(0), QStringLiteral("General"));
        QCOMPARE(get<QTabWidget>("PageControl1")->tabText(1), QStringLiteral("Device Data"));
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(), QString());
        QVERIFY(get<QProgressBar>("TransferBar")->isHidden());

        QCOMPARE(edit("EgArmHTxt")->text(), QStringLiteral("8"));
        QCOMPARE(edit("EgArmMTxt")->text(), QStringLiteral("00"));
        QCOMPARE(group("EgArmAM")->itemIndex(), kItemPM);
        QCOMPARE(edit("EgDArmHTxt")->text(), QStringLiteral("6"));
        QCOMPARE(edit("EgDArmMTxt")->text(), QStringLiteral("00"));
        QCOMPARE(group("EgDArmAM")->itemIndex(), kItemAM);
        // The same start state as the settings structure gives it: numbers for the up-down fields,
        // text for the capcodes.
        const SiteSettings s = frm_->ReadSiteSettings();
        QCOMPARE(s.comPort, 1);
        QCOMPARE(s.station, 1);
        QCOMPARE(s.faultHours, 1);
        QCOMPARE(s.momentarySeconds, 2);
        QCOMPARE(s.level1Capcode, QString());
        // Beside the Com Port field: what COM1 stands for on this machine.
        QCOMPARE(get<QLabel>("ComDevLbl")->text(), frm_->comPortMap().describe(1));
        QVERIFY(get<QLabel>("ComDevLbl")->text().startsWith(QStringLiteral("COM1")));

        // The running clock starts from the system time.
        const int hour = edit("CurHrTxt")->text().toInt();
        QVERIFY(hour >= 1 && hour <= 12);
        // Printing the number again must give the same text, which rules out a leading zero:
        // \"09\" would come back as \"9\" and fail.
        QCOMPARE(edit("CurHrTxt")->text(), QString::number(hour));
        // Unlike the hour, minute and second are padded to two digits, so 7 has to be shown as 07.
        for (const char* name : {"CurMinTxt", "CurSecTxt"}) {
            const QString text = edit(name)->text();
            QCOMPARE(text.size(), 2);
            QVERIFY(text.toInt() < 60);
        }
        // Item 1 of the group is PM, which begins at 12 noon; hours 0 to 11 select item 0.
        QCOMPARE(group("CurAMRG")->itemIndex(), QTime::currentTime().hour() >= 12 ? 1 : 0);
        const ShortDateLayout layout = ShortDateLayout::FromLocale();
        QCOMPARE(edit("CurDateTxt")->text(), layout.Format(QDate::currentDate()));
        // In a Qt input mask the part after the semicolon is the blank character. Only the part
        // before it is taken from the layout; the field is expected to use an underscore as its
        // blank.
        QCOMPARE(edit("CurDateTxt")->inputMask(), layout.InputMask().section(';', 0, 0) + ";_");

        auto* zones = get<QListWidget>("ZoneLst");
        QCOMPARE(zones->count(), 8);
        for (int i = 0; i < 8; ++i) {
            // Default names count from 0, so the list runs from Zone0=000 to Zone7=000, although
            // messages to the user number the lamps from 1.
            QCOMPARE(zones->item(i)->text(), QStringLiteral("Zone%1=000").arg(i));
            QCOMPARE(zones->item(i)->checkState(), Qt::Unchecked);
        }
        QCOMPARE(frm_->zoneLampList(), ZoneLampList::Defaults());
        QCOMPARE(frm_->deviceTable()[0].outputFlags, 1);
        QCOMPARE(frm_->deviceTable()[300].deviceFlags, 2);
        // The page opens on slot 1, not 0. Tests that type into the device fields without choosing
        // a slot therefore find their result in deviceTable()[1].
        QCOMPARE(frm_->devicePage().currentSlot(), 1);
        QVERIFY(frm_->devicePage().pageLoaded());
    }

    // Every control by its name, with the accessible name a screen reader announces.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        // An up-down carries the same accessible name as the edit it belongs to, and the minute,
        // second and AM/PM parts add their own word to the name of the time. A renamed control has
        // to be changed here too.
        const QList<QPair<const char*, const char*>> controls = {
            {"LoadBtn", "Load from QN520"},
            {"SendBtn", "Send to QN520"},
            {"FileLoadBtn", "Load from File"},
            {"FileSaveBtn", "Save to File"},
            {"HelpBtn", "Help"},
            {"ExitBtn", "Exit"},
            {"ComTxt", "Com Port"},
            {"ComUD", "Com Port"},
            {"StaTxt", "Station for Reports"},
            {"StaUD", "Station for Reports"},
            {"FaultTxt", "Fault Window in Hours"},
            {"FaultUD", "Fault Window in Hours"},
            {"MomTxt", "Momentary Time in Sec."},
            {"MomUD", "Momentary Time in Sec."},
            {"EgArmHTxt", "Egress Arm Time"},
            {"EgArmHUD", "Egress Arm Time"},
            {"EgArmMTxt", "Egress Arm Time minute"},
            {"EgArmMUD", "Egress Arm Time minute"},
            {"EgArmAM", "Egress Arm Time AM/PM"},
            {"EgDArmHTxt", "Egress Disarm Time"},
            {"EgDArmHUD", "Egress Disarm Time"},
            {"EgDArmMTxt", "Egress Disarm Time minute"},
            {"EgDArmMUD", "Egress Disarm Time minute"},
            {"EgDArmAM", "Egress Disarm Time AM/PM"},
            {"CurHrTxt", "Current Time"},
            {"CurMinTxt", "Current Time minute"},
            {"CurSecTxt", "Current Time second"},
            {"CurAMRG", "Current Time AM/PM"},
            {"CurDateTxt", "Current Date"},
            {"Lev1CapTxt", "Level 1"},
            {"Lev2CapTxt", "Level 2"},
            {"ZoneBtn", "Zone Lamps"},
            {"FindBtn", "Find..."},
            {"DevIdxTxt", "Device Index"},
            {"DevIdxUD", "Device Index"},
            {"DevActiveCk", "Device is Active"},
            {"JRXLabel", "This Device is the JRX Pendant"},
            {"DevTypeRG", "Device Type"},
            {"DevIDTxt", "Device ID"},
            {"EgressCk", "Device is Egress"},
            {"CapTxt", "Pager Capcode"},
            {"DevTextTxt", "Text for Device"},
            {"PriorityRG", "Device Priority"},
            {"DomeIDTxt", "Dome Light ID"},
            {"DomeUD", "Dome Light ID"},
            {"DomeEnCk", "Enable Dome Light"},
            {"SoundCk", "Enable Sound"},
            {"Relay1Ck", "Relay 1"},
            {"Relay6Ck", "Relay 6"},
            {"ZoneLst", "Enabled Zone Lamps"},
            {"ZoneLbl", "Enabled Zone Lamps"},
        };
        // The control's name becomes the row name, so a failed row says at once which control is
        // meant.
        for (const auto& [name, accessible] : controls)
            QTest::newRow(name) << QString(name) << QString(accessible);
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        // Looks the control up directly rather than through get, so that a missing one fails here
        // with its name in the message.
        auto* control = frm_->findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->accessibleName(), accessible);
        // A button or check box also has to show its accessible name as its caption; other widgets
        // skip this check.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), accessible);
    }

    // The General page is walked top to bottom with Tab; radio items by the arrows.
    // Tab walks each page top to bottom, entering a radio group at its selected item.
    void tabOrder_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        // The number after the underscore is the index of a radio item. EgArmAM starts at PM and
        // is entered at _1, EgDArmAM starts at AM and is entered at _0. Up-downs are not in the
        // list, so Tab must pass over them.
        QTest::newRow("General") << 0 << QStringList{"ComTxt",     "FindBtn",    "StaTxt",
                                                     "FaultTxt",   "MomTxt",     "EgArmHTxt",
                                                     "EgArmMTxt",  "EgArmAM_1",  "EgDArmHTxt",
                                                     "EgDArmMTxt", "EgDArmAM_0", "CurHrTxt",
                                                     "CurMinTxt",  "CurSecTxt",  "CurAMRG_0",
                                                     "CurDateTxt", "Lev1CapTxt", "Lev2CapTxt",
                                                     "ZoneBtn"};
        QTest::newRow("Device Data")
            << 1 << QStringList{"DevIdxTxt", "DevActiveCk", "DevTypeRG_1",  "DevIDTxt",  "EgressCk",
                                "CapTxt",    "DevTextTxt",  "PriorityRG_0", "DomeIDTxt", "DomeEnCk",
                                "SoundCk",   "Relay1Ck",    "Relay2Ck",     "Relay3Ck",  "Relay4Ck",
                                "Relay5Ck",  "Relay6Ck",    "ZoneLst"};
    }
    void tabOrder() {
        QFETCH(int, page);
        QFETCH(QStringList, order);
        // This group starts from the system time, so it is set to AM to make Tab enter it at
        // CurAMRG_0, as the table expects, at any time of day.
        group("CurAMRG")->setItemIndex(kItemAM);
        get<QTabWidget>("PageControl1")->setCurrentIndex(page);
        frm_->activateWindow();
        // Keyboard focus is given only to widgets of the active window, so the walk must wait
        // until the window is active; before that focusWidget() can be null.
        QVERIFY(QTest::qWaitForWindowActive(frm_.get()));
        get(order.first().toLatin1().constData())->setFocus();
        QStringList walked;
        // The focused name is noted before Tab is pressed. The first entry is thus the control
        // focused above, and where the last Tab leads is not checked.
        for (int i = 0; i < order.size(); ++i) {
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(walked, order);
    }

    // The arrows move between radio items and step an up-down from its edit.
    void arrowKeys() {
        // Starts on the PM item, so one step to the left has to select AM, not merely move the
        // focus.
        auto* pm = get<QWidget>("EgArmAM_1");
        pm->setFocus();
        QTest::keyClick(pm, Qt::Key_Left);
        QCOMPARE(group("EgArmAM")->itemIndex(), kItemAM);
        QTest::keyClick(edit("EgArmHTxt"), Qt::Key_Up);
        QCOMPARE(edit("EgArmHTxt")->text(), QStringLiteral("9"));
        // Down at 00 stays at 00 and does not wrap round to 59. The Up that follows gives 01,
        // which shows both the step and the padding.
        QTest::keyClick(edit("EgArmMTxt"), Qt::Key_Down);
        QCOMPARE(edit("EgArmMTxt")->text(), QStringLiteral("00"));
        QTest::keyClick(edit("EgArmMTxt"), Qt::Key_Up);
        QCOMPARE(edit("EgArmMTxt")->text(), QStringLiteral("01"));
    }

    void escapeAndExitClose_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc in a field") << true;
        QTest::newRow("Exit button") << false;
    }
    // Nothing is running here, so both ways must close the window without a question;
    // busyAndProgress covers closing during a transfer.
    void escapeAndExitClose() {
        QFETCH(bool, escape);
        frm_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_.get()));
        edit("ComTxt")->setFocus();
        if (escape)
            QTest::keyClick(edit("ComTxt"), Qt::Key_Escape);
        else
            get<QPushButton>("ExitBtn")->click();
        QVERIFY(!frm_->isVisible());
        QVERIFY(messages_.isEmpty());
    }

    // Help opens Qn520.chm with the desktop's handler; without it, the tool's user guide from
    // the first place that holds it. Only when neither is there, or nothing opens the file,
    // is a message shown, with the path, and the tool goes on.
    void help_data() {
        QTest::addColumn<bool>("chmThere");
        QTest::addColumn<int>("guideAt"); // which of the two guide places holds it, -1 none
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("opened"); // file name of what was opened
        QTest::addColumn<QString>("message");
        // The opener would succeed in this row, yet nothing may be passed to it, because no file
        // exists. The empty opened column stands for that.
        QTest::newRow("nothing") << false << -1 << true << ""
                                 << "The help file was not found";
        QTest::newRow("chm, no handler") << true << -1 << false << "Qn520.chm"
                                         << "No program could open the help file";
        QTest::newRow("chm opened") << true << -1 << true << "Qn520.chm"
                                    << "";
        // Both files exist here, and only the chm may be opened.
        QTest::newRow("chm before the guide") << true << 0 << true << "Qn520.chm"
                                              << "";
        QTest::newRow("guide beside the program") << false << 0 << true << "guide0.html"
                                                  << "";
        QTest::newRow("installed guide") << false << 1 << true << "guide1.html"
                                         << "";
        QTest::newRow("guide, no browser") << false << 1 << false << "guide1.html"
                                           << "No program could open the user guide";
    }
    void help() {
        QFETCH(bool, chmThere);
        QFETCH(int, guideAt);
        QFETCH(bool, opens);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Only the existence of these files matters to the test; their content is a stub.
        auto create = [&](const QString& name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<!DOCTYPE html>");
        };
        if (chmThere)
            create("Qn520.chm");
        if (guideAt >= 0)
            create(QStringLiteral("guide%1.html").arg(guideAt));
        frm_->setHelpFilePath(dir.filePath("Qn520.chm"));
        // Both guide places are always set, whether or not a file is there. The window has to pick
        // the one that exists, as in the row where only guide1.html does.
        frm_->setUserGuidePaths({dir.filePath("guide0.html"), dir.filePath("guide1.html")});
        QList<QUrl> urls;
        // Takes the place of the desktop: it records what would be opened and returns the row's
        // result, so no program is started and a missing handler can be played by returning false.
        frm_->setUrlOpener([&](const QUrl& url) {
            urls << url;
            return opens;
        });
        get<QPushButton>("HelpBtn")->click();
        QVERIFY(frm_->isVisible());
        // The whole list is compared, so a second attempt, or opening another file as well, fails
        // too.
        QCOMPARE(urls, opened.isEmpty() ? QList<QUrl>{}
                                        : QList<QUrl>{QUrl::fromLocalFile(dir.filePath(opened))});
        if (message.isEmpty()) {
            QVERIFY(messages_.isEmpty());
        } else {
            QCOMPARE(messages_.size(), 1);
            QCOMPARE(messages_[0].first, MessageKind::Plain);
            const QString& shown = messages_[0].second;
            QVERIFY2(shown.startsWith(message), qPrintable(shown));
            // When nothing was found, the message has to name all three places that were searched.
            // When opening failed, it has to name the file that was tried.
            const QStringList named = opened.isEmpty()
                                          ? QStringList{"Qn520.chm", "guide0.html", "guide1.html"}
                                          : QStringList{opened};
            for (const QString& name : named)
                QVERIFY2(shown.contains(QDir::toNativeSeparators(dir.filePath(name))),
                         qPrintable(shown));
        }
    }

    // F1 anywhere in the window is Help.
    void f1IsHelp() {
        QTemporaryDir dir;
        QFile guide(dir.filePath("user-guide.html"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.write("<!DOCTYPE html>");
        guide.close();
        // This path is set but no file is made there, so F1 has to end at the guide.
        frm_->setHelpFilePath(dir.filePath("Qn520.chm"));
        frm_->setUserGuidePaths({guide.fileName()});
        QList<QUrl> urls;
        frm_->setUrlOpener([&](const QUrl& url) {
            urls << url;
            return true;
        });
        frm_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_.get()));
        // The key goes to the tab widget and not to the Help button, which shows that the key
        // works for the window as a whole.
        QTest::keyClick(get<QWidget>("PageControl1"), Qt::Key_F1);
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(guide.fileName())});
        QVERIFY(messages_.isEmpty());
    }

    // The real places: Qn520.chm beside the program, then the user guide beside the program
    // (where the build copies it), in the installed documentation, and in the documentation
    // of an installation moved elsewhere, seen from the program.
    void helpLooksBesideTheProgram() {
        const QDir programDir(QCoreApplication::applicationDirPath());
        QCOMPARE(frm_->helpFilePath(), programDir.filePath("Qn520.chm"));
        // The order counts, since the first existing guide is used. For the last place, a program
        // in /opt/tool/bin gives /opt/tool/share/doc/qn520/user-guide.html once cleanPath has
        // removed the \"..\" step.
        QCOMPARE(frm_->userGuidePaths(),
                 (QStringList{
                     programDir.filePath("user-guide.html"),
                     QStringLiteral(QN520_DOC_DIR "/user-guide.html"),
                     QDir::cleanPath(programDir.filePath("../share/doc/qn520/user-guide.html"))}));
    }

    // The status bar's accessible name is its message, so screen readers read every status
    // text; an empty status bar has an empty name.
    void statusBarTellsItsMessage() {
        auto* bar = get<QStatusBar>("StatusBar1");
        // The interface is fetched once and asked again after every status change, so the name
        // must be worked out when asked for and not kept from the first query.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QString());
        for (const QString& text : {QStringLiteral("Connected to Station 1"),
                                    QStringLiteral("Error getting ack to QNS command")}) {
            frm_->SetStatus(text);
            QCOMPARE(face->text(QAccessible::Name), text);
        }
    }

    // Fault "25" is out of range, so the position stays 1 and a save writes 1; loading that
    // file sets position 1 again, and the field then shows it.
    void fileLoadShowsThePositionItSets() {
        QTemporaryDir dir;
        // One hook answers both the save and the load dialog with the same path, so the load reads
        // exactly what the save wrote.
        SetFileDialogHook([&](const FileDialogRequest&) { return dir.filePath("site.ini"); });
        edit("FaultTxt")->setText("25");
        get<QPushButton>("FileSaveBtn")->click();
        // Saving leaves the typed text alone, so the change to 1 checked further down can only
        // come from the load. The position is 1 before and after it, so the field must be
        // rewritten even though the position does not move.
        QCOMPARE(edit("FaultTxt")->text(), QStringLiteral("25"));
        get<QPushButton>("FileLoadBtn")->click();
        SetFileDialogHook({});
        QCOMPARE(edit("FaultTxt")->text(), QStringLiteral("1"));
        QCOMPARE(frm_->ReadSiteSettings().faultHours, 1);
        QVERIFY(messages_.isEmpty());
    }

    // A zone lamp name from the controller that the file would lose: Save refuses it, says
    // which and where to rename it, and writes nothing.
    void saveRefusesAZoneNameTheFileWouldLose() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        // Index 2 is the lamp that the message calls zone lamp 3. The name begins with a bracket,
        // as a section header in an INI file does.
        frm_->zoneLampList().setName(2, "[Lobby");
        get<QPushButton>("FileSaveBtn")->click();
        // The hook refers to a local variable, and a failed check returns from the function at
        // once, so the hook is taken out before the checks begin.
        SetFileDialogHook({});
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].first, MessageKind::Error);
        QVERIFY2(messages_[0].second.contains("zone lamp 3, \"[Lobby\"") &&
                     messages_[0].second.contains("Rename it in the Zone Lamps dialog"),
                 qPrintable(messages_[0].second));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(),
                 "Not saved: " + QDir::toNativeSeparators(path));
    }

    // Two zone lamps of one name are saved, each in its place, and the window warns with
    // their numbers from 1; blank ones left by a send of fewer than eight save without a word.
    void saveKeepsZoneLampsOfOneName_data() {
        QTest::addColumn<QString>("fourth");
        QTest::addColumn<QString>("message"); // what the message holds; empty: no message
        QTest::newRow("same name") << "Ward A"
                                   << "Zone lamps 3 and 4 have the same name";
        QTest::newRow("blank") << "" << QString();
    }
    void saveKeepsZoneLampsOfOneName() {
        QFETCH(QString, fourth);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        // Indexes 2 and 3 get the same name and appear as lamps 3 and 4 in the warning. In the
        // blank row both are empty, which must not count as a clash.
        frm_->zoneLampList().setName(2, fourth);
        frm_->zoneLampList().setName(3, fourth);
        get<QPushButton>("FileSaveBtn")->click();
        SetFileDialogHook({});
        // The save goes through in both rows; the warning comes in addition and does not stop it.
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(),
                 "Saved to " + QDir::toNativeSeparators(path));
        QCOMPARE(messages_.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QVERIFY2(messages_[0].first == MessageKind::Plain &&
                         messages_[0].second.contains(message) &&
                         messages_[0].second.contains("Rename one of them in the Zone Lamps"),
                     qPrintable(messages_[0].second));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Both lines must stand one after the other, directly before Zone4, so neither lamp was
        // merged or moved. For Ward A the file holds Ward A=000 twice; in the blank row it holds
        // =000 twice.
        QVERIFY(saved.readAll().contains("\r\n" + fourth.toLatin1() + "=000\r\n" +
                                         fourth.toLatin1() + "=000\r\nZone4=000"));
    }

    // After a file action the status names the file, saved or loaded or not.
    void fileActionsNameTheFile() {
        QTemporaryDir dir;
        QString chosen = dir.filePath("site.ini");
        // The path is captured by reference, so assigning to chosen further down changes what the
        // next dialog returns.
        SetFileDialogHook([&](const FileDialogRequest&) { return chosen; });
        // Puts an older transfer text in the status bar, which the save must replace.
        frm_->SetStatus("Done Sending all Data");
        auto* bar = get<QStatusBar>("StatusBar1");
        get<QPushButton>("FileSaveBtn")->click();
        QCOMPARE(bar->currentMessage(), "Saved to " + QDir::toNativeSeparators(chosen));
        get<QPushButton>("FileLoadBtn")->click();
        QCOMPARE(bar->currentMessage(), "Loaded from " + QDir::toNativeSeparators(chosen));
        // The folder does not exist, so the load finds no file and the save cannot create one;
        // both then fail for the same path.
        chosen = dir.filePath("missing/site.ini");
        get<QPushButton>("FileLoadBtn")->click();
        QCOMPARE(bar->currentMessage(), "Not loaded: " + QDir::toNativeSeparators(chosen));
        get<QPushButton>("FileSaveBtn")->click();
        QCOMPARE(bar->currentMessage(), "Not saved: " + QDir::toNativeSeparators(chosen));
        SetFileDialogHook({});
        // One message for each of the two failures, which also means that the successful save and
        // load showed none.
        QCOMPARE(messages_.size(), 2);
        QCOMPARE(messages_[0].first, MessageKind::Error);
    }

    void twoDigitFields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        for (const char* name : {"CurSecTxt", "CurMinTxt", "EgArmMTxt", "EgDArmMTxt"}) {
            QTest::addRow("%s cleared", name) << name << ""
                                              << "00";
            QTest::addRow("%s 7", name) << name << "7"
                                        << "07";
            // 75 is no valid minute, yet the text stays as typed. The first key alone already
            // shows 07, and that padding must not get in the way of the second digit.
            QTest::addRow("%s 75", name) << name << "75"
                                         << "75";
        }
    }
    void twoDigitFields() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QLineEdit* field = edit(name.toLatin1().constData());
        // Everything is selected first, so that Delete clears the field and typed digits replace
        // the old text instead of being added to it.
        field->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
    }

    // A minute typed out of range leaves the up-down at its last valid position.
    void typedMinuteOutOfRange() {
        edit("EgArmMTxt")->setText("35");
        edit("EgArmMTxt")->setText("75");
        // The settings are read from the position, which 35 set and 75 did not move, while the
        // field goes on showing the typed 75.
        QCOMPARE(frm_->ReadSiteSettings().armMinute, 35);
        QCOMPARE(edit("EgArmMTxt")->text(), QStringLiteral("75"));
    }

    // Calls the tick handler directly instead of waiting a second. At 11:59:59 AM a single tick
    // has to carry through seconds, minutes and hours and switch to PM. No events are processed in
    // between, so the real timer cannot add a tick of its own.
    void clockTick() {
        edit("CurHrTxt")->setText("11");
        edit("CurMinTxt")->setText("59");
        edit("CurSecTxt")->setText("59");
        group("CurAMRG")->setItemIndex(kItemAM);
        frm_->Timer1Timer();
        QCOMPARE(edit("CurHrTxt")->text(), QStringLiteral("12"));
        QCOMPARE(edit("CurMinTxt")->text(), QStringLiteral("00"));
        QCOMPARE(edit("CurSecTxt")->text(), QStringLiteral("00"));
        QCOMPARE(group("CurAMRG")->itemIndex(), kItemPM);
        QCOMPARE(frm_->findChild<QTimer*>("Timer1")->interval(), 1000);
        QVERIFY(frm_->findChild<QTimer*>("Timer1")->isActive());
    }

    void siteSettingsRoundTrip() {
        // Starts from the settings on show, so that fields not set below, such as the date, still
        // match when the whole structure is compared.
        SiteSettings s = frm_->ReadSiteSettings();
        s.comPort = 7;
        s.station = 12;
        // The station is held both as a number and as text. The two have to agree here, or the
        // structure read back would differ from the one applied.
        s.stationText = "12";
        s.faultHours = 0;
        s.momentarySeconds = 99;
        // Hour 0 has to come back as 0, and the disarm hour below as 12, so neither may be clamped
        // or turned into the other.
        s.armHour = 0;
        s.armMinute = 5;
        s.armItem = kItemAM;
        s.disarmHour = 12;
        s.disarmMinute = 59;
        s.disarmItem = kItemPM;
        s.level1Capcode = "1234567";
        s.level2Capcode = "42";
        s.currentHour = "3";
        s.currentMinute = "04";
        s.currentSecond = "05";
        s.currentItem = kItemPM;
        frm_->ApplySiteSettings(s);
        QCOMPARE(frm_->ReadSiteSettings(), s);
        QCOMPARE(edit("EgArmMTxt")->text(), QStringLiteral("05"));
        QCOMPARE(edit("ComTxt")->text(), QStringLiteral("7"));

        // Applying what is shown writes nothing.
        QSignalSpy com(edit("ComTxt"), &QLineEdit::textChanged);
        QSignalSpy minute(edit("EgArmMTxt"), &QLineEdit::textChanged);
        QSignalSpy date(edit("CurDateTxt"), &QLineEdit::textChanged);
        frm_->ApplySiteSettings(frm_->ReadSiteSettings());
        QCOMPARE(com.size() + minute.size() + date.size(), 0);
    }

    // Applied values are pulled to the nearest limit: port 40 becomes 32 and 0 becomes 1, minute
    // 75 becomes 59 and -3 becomes 00. Typed text is treated differently, as typedMinuteOutOfRange
    // shows: there the old position stays.
    void applyClampsIntoRange_data() {
        QTest::addColumn<int>("com");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("comShown");
        QTest::addColumn<QString>("minuteShown");
        QTest::newRow("above") << 40 << 75 << "32"
                               << "59";
        QTest::newRow("below") << 0 << -3 << "1"
                               << "00";
    }
    void applyClampsIntoRange() {
        QFETCH(int, com);
        QFETCH(int, minute);
        QFETCH(QString, comShown);
        QFETCH(QString, minuteShown);
        SiteSettings s = frm_->ReadSiteSettings();
        s.comPort = com;
        s.armMinute = minute;
        frm_->ApplySiteSettings(s);
        QCOMPARE(edit("ComTxt")->text(), comShown);
        QCOMPARE(edit("EgArmMTxt")->text(), minuteShown);
    }

    // A station position applied with a stale text still wins.
    void stationPositionWins() {
        SiteSettings s = frm_->ReadSiteSettings();
        // Only the number is changed; stationText still holds the text read from the window, where
        // the station is 1. The field must show 5.
        s.station = 5;
        frm_->ApplySiteSettings(s);
        QCOMPARE(edit("StaTxt")->text(), QStringLiteral("5"));
    }

    void busyAndProgress() {
        // The two pages are disabled as a whole, which in Qt disables the controls on them too;
        // DevIDTxt is checked below as a sample.
        const char* inputs[] = {"LoadBtn", "SendBtn", "FileLoadBtn", "FileSaveBtn",
                                "HelpBtn", "ExitBtn", "GeneralPage", "DevicePage"};
        frm_->SetStatus("Connecting to the QN520");
        frm_->SetBusy(true);
        QVERIFY(frm_->isBusy());
        for (const char* name : inputs)
            QVERIFY2(!get(name)->isEnabled(), name);
        QVERIFY(!edit("DevIDTxt")->isEnabled());
        auto* bar = get<QProgressBar>("TransferBar");
        QVERIFY(bar->isVisible());
        // Until the first progress the bar moves without a share, drawn a few times a second.
        PaintCounter paints;
        bar->installEventFilter(&paints);
        QTest::qWait(1000);
        // At least two paints in the second show that the bar moves; the upper limit of eight
        // keeps it from redrawing at full animation speed.
        QVERIFY2(paints.count >= 2 && paints.count <= 8, qPrintable(QString::number(paints.count)));
        // The first progress gives the bar its range as well as its value, and must leave the
        // status text alone.
        frm_->SetProgress(3, 10);
        QCOMPARE(bar->maximum(), 10);
        QCOMPARE(bar->value(), 3);
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(),
                 QStringLiteral("Connecting to the QN520"));
        // Closing asks whether to cancel the transfer; answered No, the window stays.
        QVERIFY(!frm_->close());
        QVERIFY(frm_->isVisible());
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].first, MessageKind::Question);
        QCOMPARE(messages_[0].second,
                 QStringLiteral("A load is running. Cancel it and close the tool?"));
        // Set while still busy, because ending the busy state must keep the last status text and
        // not clear it.
        frm_->SetStatus("Done Sending all Data");
        frm_->SetBusy(false);
        for (const char* name : inputs)
            QVERIFY2(get(name)->isEnabled(), name);
        QVERIFY(bar->isHidden());
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(),
                 QStringLiteral("Done Sending all Data"));
        QVERIFY(frm_->close());
    }

    // After the Zone Lamps dialog the page is committed, the zone check list carries the new
    // names, and the shown device keeps its zone marks.
    void zoneLampsButton() {
        auto* list = get<QListWidget>("ZoneLst");
        // Marks zones 1 and 3 on the page only. The Zone Lamps button has to bring them into the
        // table, where they become bits 1 and 3: 2 + 8 = 10, the 0x000A checked below.
        list->item(1)->setCheckState(Qt::Checked);
        list->item(3)->setCheckState(Qt::Checked);
        edit("DevIDTxt")->setText("77");
        QString editTitle;
        // The driver is made before the click that opens the dialog, and its function works the
        // dialog while that click is still being handled. The edit dialog opens from inside this
        // one, so it gets a second driver in here.
        ModalDriver zones([&](QDialog* d) {
            d->findChild<QListWidget*>("ZoneList")->setCurrentRow(3);
            ModalDriver edit([](QDialog* e) {
                // The blanks around both texts must be dropped, so that the entry reads Lobby=12.
                e->findChild<QLineEdit*>("ZNameTxt")->setText(" Lobby ");
                e->findChild<QLineEdit*>("ZIDTxt")->setText(" 12 ");
                e->findChild<QPushButton*>("OKBtn")->click();
            });
            d->findChild<QPushButton*>("ZEditBtn")->click();
            // Copied to the outer variable because the inner driver is gone when this function
            // returns.
            editTitle = edit.title();
            d->findChild<QPushButton*>("OKBtn")->click();
        });
        get<QPushButton>("ZoneBtn")->click();
        QVERIFY(zones.ran());
        QCOMPARE(zones.title(), QStringLiteral("Zone Lamps"));
        QCOMPARE(editTitle, QStringLiteral("Zone Lamp Edit"));
        QCOMPARE(frm_->zoneLampList().at(3), QStringLiteral("Lobby=12"));
        QCOMPARE(list->item(3)->text(), QStringLiteral("Lobby=12"));
        // The list was given new names, so all marks are checked again: 1 and 3 must still be set
        // and no other.
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState() == Qt::Checked, i == 1 || i == 3);
        QCOMPARE(frm_->deviceTable()[1].zoneMask, std::uint16_t(0x000A));
        QCOMPARE(frm_->deviceTable()[1].deviceId, 77);
        QCOMPARE(edit("DevIDTxt")->text(), QStringLiteral("77"));
        QVERIFY(frm_->devicePage().pageLoaded());
        QVERIFY(messages_.isEmpty());
    }

    // An error that escapes a handler is shown in the error box and the window goes on.
    void handlerErrorShown() {
        // Takes the form away from the window to make the button's handler fail; the form itself
        // stays with the test, which closes it in cleanup.
        frm_->setZonesFrm(nullptr);
        get<QPushButton>("ZoneBtn")->click();
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].first, MessageKind::Error);
        QVERIFY(frm_->isVisible());
        // A further call after the error has to work as before, which shows more than the window
        // merely being visible.
        frm_->SetStatus("still running");
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(), QStringLiteral("still running"));
    }
};

// Supplies main with an application object and runs the slots of the class. Because the Q_OBJECT
// class is defined in a source file, the moc output has to be included after it.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
