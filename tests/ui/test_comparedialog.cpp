// The "Compare with QN520" dialog on its own: its rows, its texts, its buttons and keys.
#include "FindControl.h"
#include "ui/CompareDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace qn520;

namespace {

// The middle row has a tab inside a value, which the copy test needs; the last one sets a device
// against a free slot.
const QList<Difference> kRows = {{"Egress Arm Time", "10:30 AM", "10:30 PM"},
                                 {"Device 42: Text for Device", "Caf\u00e9\tExit", "East Exit"},
                                 {"Device 50", "ID 77, Spare", "free"}};

} // namespace

// There is no common set-up: a test builds its own dialog on the stack from kRows or a made-up
// list. The clipboard is the one thing shared with the outside.
class TestCompareDialog : public QObject {
    Q_OBJECT
private slots:
    // The dialog is never shown here: its rows and captions must be complete once it is
    // constructed.
    void rowsAndControls() {
        TCompareFrm dialog(kRows, "3 differences.");
        QCOMPARE(dialog.objectName(), QStringLiteral("CompareFrm"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Compare with QN520"));
        QCOMPARE(FindControl<QLabel>(&dialog, "SummaryLbl")->text(),
                 QStringLiteral("3 differences."));
        auto* grid = FindControl<QTableWidget>(&dialog, "DiffGrid");
        QCOMPARE(grid->accessibleName(), QStringLiteral("Differences"));
        QCOMPARE(grid->columnCount(), 3);
        QStringList headers;
        for (int c = 0; c < 3; ++c)
            headers << grid->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Item", "Tool", "Controller"}));
        QCOMPARE(grid->rowCount(), int(kRows.size()));
        for (int r = 0; r < kRows.size(); ++r) {
            QCOMPARE(grid->item(r, 0)->text(), kRows[r].item);
            QCOMPARE(grid->item(r, 1)->text(), kRows[r].first);
            QCOMPARE(grid->item(r, 2)->text(), kRows[r].second);
            // The grid is for reading: a value must not be editable in place. The Tool column
            // stands for the check.
            QVERIFY(!(grid->item(r, 1)->flags() & Qt::ItemIsEditable));
        }
        for (const auto& [name, caption] :
             {std::pair{"TakeBtn", "Take Controller's Values"}, std::pair{"CopyBtn", "Copy"},
              std::pair{"CloseBtn", "Close"}}) {
            auto* button = FindControl<QPushButton>(&dialog, name);
            QCOMPARE(button->text(), QString(caption));
            QCOMPARE(button->accessibleName(), QString(caption));
        }
    }

    // Tab walks the table and the three buttons; Enter is Close, Esc closes as Close does.
    // With no differences the dialog shows only its line and Close; with some, the table and
    // every button.
    void controlsFollowTheDifferences_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
    }
    // The table is checked for visibility but the buttons for being enabled. show() has to come
    // first, because isVisible() is false for a child of a window that is not shown.
    void controlsFollowTheDifferences() {
        QFETCH(int, count);
        QList<Difference> differences;
        for (int i = 0; i < count; ++i)
            differences.append({QStringLiteral("Device 5: Relay 2"), "No", "Yes"});
        TCompareFrm dialog(differences, CompareSummaryText(count, "1", "1.2"));
        dialog.show();
        const bool any = count > 0;
        QCOMPARE(FindControl<QTableWidget>(&dialog, "DiffGrid")->isVisible(), any);
        QCOMPARE(FindControl<QPushButton>(&dialog, "TakeBtn")->isEnabled(), any);
        QCOMPARE(FindControl<QPushButton>(&dialog, "CopyBtn")->isEnabled(), any);
        QVERIFY(FindControl<QPushButton>(&dialog, "CloseBtn")->isEnabled());
    }

    void keyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    // Walks the Tab order first, then presses the key under test from the table, where the focus
    // is when the user reads the rows.
    void keyboard() {
        QFETCH(int, key);
        TCompareFrm dialog(kRows, "3 differences.");
        dialog.show();
        dialog.activateWindow();
        // Focus and key presses depend on the dialog being the active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        FindControl(&dialog, "DiffGrid")->setFocus();
        QStringList walked;
        for (int i = 0; i < 4; ++i) {
            // The name is taken before Tab is pressed, so four passes cover the table and three
            // buttons, and the last Tab's target is not checked.
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(walked, (QStringList{"DiffGrid", "TakeBtn", "CopyBtn", "CloseBtn"}));
        // The fourth Tab has moved the focus on. Going back to the table makes sure Enter is not
        // simply pressing a focused button.
        FindControl(&dialog, "DiffGrid")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(!dialog.isVisible());
        // Both keys must end as Rejected, the result the caller also gets from Close, so neither
        // can take the controller's values by accident.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void takeAcceptsAndCloseRejects_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("take") << "TakeBtn" << int(QDialog::Accepted);
        QTest::newRow("close") << "CloseBtn" << int(QDialog::Rejected);
    }
    // The caller can tell the two buttons apart by the dialog's result alone: Accepted for taking
    // the values, Rejected for closing.
    void takeAcceptsAndCloseRejects() {
        QFETCH(QString, button);
        QFETCH(int, result);
        TCompareFrm dialog(kRows, "3 differences.");
        dialog.show();
        // The temporary byte array lives until the end of this whole call, so the pointer from
        // constData() stays valid during the lookup.
        QTest::mouseClick(FindControl<QPushButton>(&dialog, button.toLatin1().constData()),
                          Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
    }

    // Copy puts the rows on the clipboard as tab-separated lines and leaves the dialog open.
    void copy() {
        // Emptied first, so that text left by something else cannot pass for the copy.
        QApplication::clipboard()->clear();
        TCompareFrm dialog(kRows, "3 differences.");
        dialog.show();
        QTest::mouseClick(FindControl<QPushButton>(&dialog, "CopyBtn"), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Item\tTool\tController\n"
                                "Egress Arm Time\t10:30 AM\t10:30 PM\n"
                                "Device 42: Text for Device\tCaf\u00e9 Exit\tEast Exit\n"
                                "Device 50\tID 77, Spare\tfree\n"));
    }

    // The three counts pick the three wordings: 0 has a sentence of its own, 1 takes the singular
    // "difference" and 12 the plural.
    void texts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("compared");
        QTest::addColumn<QString>("verified");
        QTest::newRow("none") << 0
                              << "The controller holds the same configuration as the tool. "
                                 "Station 3, controller version 1.10."
                              << "Compared: the controller holds the same configuration as the "
                                 "tool"
                              << "Verified: the controller holds what was sent";
        QTest::newRow("one") << 1
                             << "1 difference between the tool and the controller. Station 3, "
                                "controller version 1.10."
                             << "Compare found 1 difference"
                             << "Verify found 1 difference";
        QTest::newRow("many") << 12
                              << "12 differences between the tool and the controller. Station "
                                 "3, controller version 1.10."
                              << "Compare found 12 differences"
                              << "Verify found 12 differences";
    }
    void texts() {
        QFETCH(int, count);
        QFETCH(QString, summary);
        QFETCH(QString, compared);
        QFETCH(QString, verified);
        // Station and version are passed as texts, so "1.10" keeps its final zero. The two status
        // texts below take just the count.
        QCOMPARE(CompareSummaryText(count, "3", "1.10"), summary);
        QCOMPARE(CompareStatusText(count), compared);
        QCOMPARE(VerifyStatusText(count), verified);
    }
};

// As the class is defined in this .cpp file, its .moc must be included below for the test slots to
// be known to Qt.
QTEST_MAIN(TestCompareDialog)
#include "test_comparedialog.moc"
