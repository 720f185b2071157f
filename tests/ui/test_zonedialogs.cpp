/*
 * Drives the zone lamp dialogs through their controls and checks what reaches the zone lamp list
 * behind them. Each slot starts with a new list dialog on the eight default entries, such as
 * "Zone3=000". An edit or an add changes first the lines shown, and these pass to zones_ with the
 * list dialog's OK. The dialogs opened on top are modal, so a ModalDriver that fills them in has
 * to exist before the click that opens them. Message texts go through a hook into messages_, where
 * the slots compare them.
 */
#include "FindControl.h"
#include "ModalDriver.h"
#include "model/ZoneLampList.h"
#include "ui/Messages.h"
#include "ui/Zone.h"
#include "ui/ZoneAdd.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace qn520;

namespace {

// Gives the lines in the order shown, so that one comparison with entries() finds a missing,
// doubled or moved line.
QStringList Lines(QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

} // namespace

class TestZoneDialogs : public QObject {
    Q_OBJECT
    QStringList messages_;
    // The list dialog works on this very object: its OK changes it, and a slot may change it and
    // show the dialog again. It is declared before frm_ and so outlives the dialog.
    ZoneLampList zones_;
    std::unique_ptr<TZonesFrm> frm_;

    // Looked up on each call, since init makes a new dialog for each slot and a kept pointer would
    // be left dangling.
    QListWidget* zoneList() { return FindControl<QListWidget>(frm_.get(), "ZoneList"); }
    QPushButton* button(const char* name) { return FindControl<QPushButton>(frm_.get(), name); }

    // Opens the zone lamp dialog on line row and lets act fill it in.
    ModalDriver* editLine(int row, std::function<void(QDialog*)> act) {
        // Edit takes the selected line and refuses without one, so the row is set first.
        zoneList()->setCurrentRow(row);
        auto* driver = new ModalDriver(std::move(act));
        // Returns once the edit dialog has closed, so act has already run when the caller gets the
        // driver. The caller owns the driver and has to delete it.
        button("ZEditBtn")->click();
        return driver;
    }

private slots:
    // Runs before each slot and each of its data rows, so no edit or message carries over to the
    // next.
    void init() {
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_ << text; });
        zones_ = ZoneLampList::Defaults();
        frm_ = std::make_unique<TZonesFrm>(zones_);
        frm_->show();
    }
    // Runs after a failed slot too. The dialog goes first, while the hook is still in place, and
    // the hook, which refers to this object, is then removed.
    void cleanup() {
        frm_.reset();
        SetMessageHook({});
    }

    void layout() {
        QCOMPARE(frm_->windowTitle(), QStringLiteral("Zone Lamps"));
        QCOMPARE(frm_->size(), QSize(337, 286));
        QVERIFY(!(frm_->windowFlags() & Qt::WindowCloseButtonHint));
        // The add button is hidden, which is why the slots for adding call ZAddBtnClick directly.
        QVERIFY(button("ZAddBtn")->isHidden());
        QCOMPARE(button("ZEditBtn")->text(), QStringLiteral("Edit"));
        QCOMPARE(button("OKBtn")->text(), QStringLiteral("OK"));
    }

    // Every opening fills the list anew from the zone lamp list: each entry once, in order,
    // nothing selected.
    void openingFillsOnce() {
        QCOMPARE(Lines(zoneList()), zones_.entries());
        button("OKBtn")->click();
        QVERIFY(!frm_->isVisible());
        // A second showing of the same dialog: filling that did not clear the list first would
        // give sixteen lines here.
        frm_->show();
        QCOMPARE(Lines(zoneList()), ZoneLampList::Defaults().entries());
        QVERIFY(zoneList()->selectedItems().isEmpty());
    }

    // The list taking the focus shows no line as selected, and Edit then says so; a line
    // picked with the keyboard is shown selected and is the line Edit takes.
    void selectionShownIsTheLineEditTakes() {
        // Keyboard focus goes only to a widget in the active window, so the window has to be
        // active before setFocus is checked.
        frm_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_.get()));
        zoneList()->setFocus(Qt::TabFocusReason);
        QVERIFY(zoneList()->hasFocus());
        // A plain item view makes its first item current when it takes the focus. Here that must
        // not happen, or Edit would have a line that is not shown as selected.
        QVERIFY(!zoneList()->currentIndex().isValid());
        QVERIFY(zoneList()->selectedItems().isEmpty());
        button("ZEditBtn")->click();
        QCOMPARE(messages_, QStringList{"No Item is Selected"});

        zoneList()->setFocus(Qt::TabFocusReason);
        // With no current line, the first Down goes to row 0 and the second to row 1.
        QTest::keyClick(zoneList(), Qt::Key_Down);
        QTest::keyClick(zoneList(), Qt::Key_Down);
        QCOMPARE(zoneList()->currentRow(), 1);
        QCOMPARE(zoneList()->selectedItems(), QList<QListWidgetItem*>{zoneList()->item(1)});
        QString name;
        // Reads the name to learn which line Edit took: "Zone1" is the part before "=" of row 1.
        ModalDriver edit([&](QDialog* d) { name = d->findChild<QLineEdit*>("ZNameTxt")->text(); });
        button("ZEditBtn")->click();
        QVERIFY(edit.ran());
        QCOMPARE(name, QStringLiteral("Zone1"));
    }

    // Esc does nothing: the dialog stays open with its edits, which reach the zone lamp list
    // with OK.
    void escapeKeepsTheEdits() {
        QScopedPointer<ModalDriver> edit(editLine(2, [](QDialog* d) {
            d->findChild<QLineEdit*>("ZNameTxt")->setText("Lobby");
            d->findChild<QPushButton*>("OKBtn")->click();
        }));
        QVERIFY(edit->ran());
        frm_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_.get()));
        // Sent to the list, which the user would have in focus, and to the dialog itself, so that
        // neither way closes it.
        QTest::keyClick(zoneList(), Qt::Key_Escape);
        QTest::keyClick(frm_.get(), Qt::Key_Escape);
        QVERIFY(frm_->isVisible());
        QCOMPARE(zoneList()->item(2)->text(), QStringLiteral("Lobby=000"));
        // The line shown has changed and the zone lamp list has not: the edit waits for the list
        // dialog's OK.
        QCOMPARE(zones_, ZoneLampList::Defaults());
        button("OKBtn")->click();
        QCOMPARE(zones_.at(2), QStringLiteral("Lobby=000"));
        QVERIFY(messages_.isEmpty());
    }

    void editWithoutSelection() {
        // Does nothing with a dialog; it is there to tell whether one came up.
        ModalDriver unexpected([](QDialog*) {});
        button("ZEditBtn")->click();
        QCOMPARE(messages_, QStringList{"No Item is Selected"});
        // Runs the event loop for a moment, so that the driver could notice a dialog if there were
        // one.
        QTest::qWait(30);
        QVERIFY(!unexpected.ran());
    }

    // The edit dialog shows the line's name and ID parts; what OK writes is trimmed and
    // replaces the line in place; the zone lamp list changes only with the list dialog's OK.
    void editLine_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("line");
        QTest::newRow("blanks trimmed") << 3 << " Lobby "
                                        << " 12 "
                                        << "Lobby=12";
        QTest::newRow("ID cleared") << 3 << "Lobby"
                                    << ""
                                    << "Lobby=";
        // The parts are joined as they are, with no mark on the "=" inside the name. Opened again,
        // the line splits at its first "=": name "A", ID "B=5", as longIdShownWhole checks.
        QTest::newRow("= in the name") << 0 << "A=B"
                                       << "5"
                                       << "A=B=5";
        // Trimming takes tabs and line ends as well as blanks, so "\tHall\n" is kept as "Hall".
        QTest::newRow("control characters") << 7 << "\tHall\n"
                                            << "\t7"
                                            << "Hall=7";
    }
    // Has the name of the helper above, which it calls with a row and an action; the slot is the
    // overload without arguments.
    void editLine() {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QString, line);
        QString shownName, shownId;
        std::unique_ptr<ModalDriver> driver(editLine(row, [&](QDialog* d) {
            shownName = FindControl<QLineEdit>(d, "ZNameTxt")->text();
            shownId = FindControl<QLineEdit>(d, "ZIDTxt")->text();
            FindControl<QLineEdit>(d, "ZNameTxt")->setText(name);
            FindControl<QLineEdit>(d, "ZIDTxt")->setText(id);
            FindControl<QPushButton>(d, "OKBtn")->click();
            QVERIFY(!d->isVisible());
        }));
        QVERIFY(driver->ran());
        QCOMPARE(driver->title(), QStringLiteral("Zone Lamp Edit"));
        QCOMPARE(shownName, QStringLiteral("Zone%1").arg(row));
        QCOMPARE(shownId, QStringLiteral("000"));
        QCOMPARE(zoneList()->item(row)->text(), line);
        QCOMPARE(zoneList()->count(), 8);
        // Checked between the two OKs: the edit dialog's OK has changed the line shown, the list
        // dialog's has yet to pass it on.
        QCOMPARE(zones_.at(row), QStringLiteral("Zone%1=000").arg(row));
        button("OKBtn")->click();
        QCOMPARE(zones_.at(row), line);
        QCOMPARE(zones_.count(), 8);
    }

    // A name that a configuration file would read back as a section header or a comment is
    // refused; the dialog stays open and the line keeps its text.
    void nameAFileCannotKeep_data() {
        QTest::addColumn<QString>("name");
        // The blank in front does not hide the bracket: the name is judged as it would be after
        // trimming.
        QTest::newRow("section header") << " [Lobby";
        QTest::newRow("comment") << ";Lobby";
    }
    void nameAFileCannotKeep() {
        QFETCH(QString, name);
        bool stayedOpen = false;
        std::unique_ptr<ModalDriver> driver(editLine(3, [&](QDialog* d) {
            FindControl<QLineEdit>(d, "ZNameTxt")->setText(name);
            FindControl<QPushButton>(d, "OKBtn")->click();
            // Read right after OK and before Cancel, as afterwards the dialog is closed in either
            // case.
            stayedOpen = d->isVisible();
            FindControl<QPushButton>(d, "CancelBtn")->click();
        }));
        QVERIFY(driver->ran());
        QVERIFY(stayedOpen);
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_[0].startsWith("A zone lamp name cannot begin with"));
        QCOMPARE(zoneList()->item(3)->text(), QStringLiteral("Zone3=000"));
    }

    // A name or an ID that a send could not carry is refused as well: a controller holds 16
    // characters of a name and three digits of an ID.
    void valueASendCannotCarry_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message"); // empty: taken
        // Both values are at their upper bound, 16 characters and 999, and are still taken.
        QTest::newRow("name of 16") << QString(16, u'N') << "999"
                                    << "";
        QTest::newRow("name of 17")
            << QString(17, u'N') << "1"
            << "A zone lamp name has at most 16 characters: a controller holds no more.";
        QTest::newRow("negative ID") << "Lobby"
                                     << "-5"
                                     << "A zone lamp ID is a number from 0 to 999";
        // Read as hexadecimal, x3E8 is 3 * 256 + 14 * 16 + 8 = 1000, the first number past the
        // range.
        QTest::newRow("hexadecimal ID past 999") << "Lobby"
                                                 << "x3E8"
                                                 << "A zone lamp ID is a number from 0 to 999";
        QTest::newRow("ID of letters, as 000") << "Lobby"
                                               << "abc"
                                               << "";
    }
    void valueASendCannotCarry() {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QString, message);
        bool stayedOpen = false;
        std::unique_ptr<ModalDriver> driver(editLine(3, [&](QDialog* d) {
            FindControl<QLineEdit>(d, "ZNameTxt")->setText(name);
            FindControl<QLineEdit>(d, "ZIDTxt")->setText(id);
            FindControl<QPushButton>(d, "OKBtn")->click();
            stayedOpen = d->isVisible();
            // When the values are taken, OK has closed the dialog and there is nothing left to
            // cancel.
            if (stayedOpen)
                FindControl<QPushButton>(d, "CancelBtn")->click();
        }));
        QVERIFY(driver->ran());
        QCOMPARE(stayedOpen, !message.isEmpty());
        QCOMPARE(messages_.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QVERIFY2(messages_[0].startsWith(message), qPrintable(messages_[0]));
        // A value that is taken stays as typed: the ID "abc" gives the line "Lobby=abc", not
        // "Lobby=000".
        QCOMPARE(zoneList()->item(3)->text(),
                 message.isEmpty() ? name + "=" + id : QStringLiteral("Zone3=000"));
    }

    // A line whose ID part is longer than three characters opens with it whole.
    void longIdShownWhole() {
        // Put straight into the list behind the dialog. The lines are filled on showing, so the
        // dialog is hidden and shown to take it up.
        zones_.replace(0, "A=B=5");
        frm_->hide();
        frm_->show();
        QString shownName, shownId;
        std::unique_ptr<ModalDriver> driver(editLine(0, [&](QDialog* d) {
            shownName = FindControl<QLineEdit>(d, "ZNameTxt")->text();
            shownId = FindControl<QLineEdit>(d, "ZIDTxt")->text();
        }));
        QCOMPARE(shownName, QStringLiteral("A"));
        QCOMPARE(shownId, QStringLiteral("B=5"));
    }

    void cancelChangesNothing() {
        std::unique_ptr<ModalDriver> driver(editLine(3, [](QDialog* d) {
            FindControl<QLineEdit>(d, "ZNameTxt")->setText("Lobby");
            FindControl<QPushButton>(d, "CancelBtn")->click();
        }));
        QVERIFY(driver->ran());
        QCOMPARE(zoneList()->item(3)->text(), QStringLiteral("Zone3=000"));
        // Even with the list dialog's OK after it, the cancelled name does not reach the zone lamp
        // list.
        button("OKBtn")->click();
        QCOMPARE(zones_, ZoneLampList::Defaults());
    }

    // Closing the list dialog other than by OK leaves the zone lamp list as it was.
    void closedWithoutOk() {
        std::unique_ptr<ModalDriver> driver(editLine(2, [](QDialog* d) {
            FindControl<QLineEdit>(d, "ZNameTxt")->setText("Stairs");
            FindControl<QPushButton>(d, "OKBtn")->click();
        }));
        QCOMPARE(zoneList()->item(2)->text(), QStringLiteral("Stairs=000"));
        // Unlike Esc, which the dialog ignores, reject closes it, and the edited line is dropped.
        frm_->reject();
        QCOMPARE(zones_, ZoneLampList::Defaults());
        // Showing it again fills the lines from the unchanged zone lamp list, so "Stairs" is gone
        // from the display too.
        frm_->show();
        QCOMPARE(zoneList()->item(2)->text(), QStringLiteral("Zone2=000"));
    }

    void addRefusedAtEight() {
        ModalDriver unexpected([](QDialog*) {});
        // The default list already has eight lines, so the add is refused with a message before
        // any dialog opens.
        frm_->ZAddBtnClick();
        QCOMPARE(messages_, QStringList{"A maximum of 8 zone lamps allowed"});
        QTest::qWait(30);
        QVERIFY(!unexpected.ran());
    }

    // Below eight lines: a blank ID is refused and the dialog stays open; a valid add appends.
    void addBelowEight() {
        zones_ = ZoneLampList(QStringList{"Zone0=000", "Zone1=000"});
        frm_->hide();
        frm_->show();
        bool stayedOpen = false;
        ModalDriver driver([&](QDialog* d) {
            QCOMPARE(FindControl<QLineEdit>(d, "ZNameTxt")->text(), QString());
            QCOMPARE(FindControl<QLineEdit>(d, "ZIDTxt")->text(), QString());
            FindControl<QLineEdit>(d, "ZNameTxt")->setText(" Gate ");
            // Two blanks count as no ID, since the ID is trimmed before it is checked.
            FindControl<QLineEdit>(d, "ZIDTxt")->setText("  ");
            FindControl<QPushButton>(d, "OKBtn")->click();
            stayedOpen = d->isVisible();
            // The refused OK leaves the fields as typed, with the blanks around the name; trimming
            // applies to the entry made, "Gate=9".
            QCOMPARE(FindControl<QLineEdit>(d, "ZNameTxt")->text(), QStringLiteral(" Gate "));
            FindControl<QLineEdit>(d, "ZIDTxt")->setText("9");
            FindControl<QPushButton>(d, "OKBtn")->click();
        });
        frm_->ZAddBtnClick();
        QVERIFY(driver.ran());
        QCOMPARE(driver.title(), QStringLiteral("Add Zone Lamp"));
        QVERIFY(stayedOpen);
        QCOMPARE(messages_, QStringList{"An ID must be entered"});
        // The new line goes to the end of the lines shown, and reaches the zone lamp list only
        // with the OK below.
        QCOMPARE(Lines(zoneList()), (QStringList{"Zone0=000", "Zone1=000", "Gate=9"}));
        button("OKBtn")->click();
        QCOMPARE(zones_.entries(), (QStringList{"Zone0=000", "Zone1=000", "Gate=9"}));
    }

    void entryText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("entry");
        QTest::newRow("plain") << "Lobby"
                               << "12"
                               << "Lobby=12";
        QTest::newRow("inner blanks kept") << " Main  Hall "
                                           << "1 2"
                                           << "Main  Hall=1 2";
        // The text is put together without any check. Refusing a blank ID is left to the dialog's
        // OK, as addBelowEight shows.
        QTest::newRow("both empty") << ""
                                    << " "
                                    << "=";
    }
    void entryText() {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QString, entry);
        // Called on the class, with no add dialog needed, so this checks the trimming and joining
        // alone.
        QCOMPARE(TAddZoneFrm::EntryText(name, id), entry);
    }
};

QTEST_MAIN(TestZoneDialogs)
#include "test_zonedialogs.moc"
