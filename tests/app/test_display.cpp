// The windows at a larger desktop font, and (run a second time with QT_SCALE_FACTOR=2) at a
// device pixel ratio of 2: no caption, label or value is cut off, as every size comes from
// the font and the layouts.
#include "FindControl.h"
#include "app/QN520Main.h"
#include "ui/Zone.h"
#include "ui/ZoneAdd.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace qn520;

namespace {

// What each kind of control needs to show its text whole, measured at its own font.
QStringList Clipped(const QWidget* window) {
    // Faults are collected and not reported one at a time, so a single run names every control
    // that is too small, with its actual and needed size. An empty list means that all the text
    // fits.
    QStringList clipped;
    auto check = [&](const QWidget* w, const QString& text, int needWidth, int needHeight) {
        if (w->width() < needWidth || w->height() < needHeight)
            clipped << QStringLiteral("%1 \"%2\": %3x%4, needs %5x%6")
                           .arg(w->objectName(), text)
                           .arg(w->width())
                           .arg(w->height())
                           .arg(needWidth)
                           .arg(needHeight);
    };
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Controls on tab pages that are not current count as hidden and are skipped, so the
        // caller has to bring each page to the front and measure again.
        if (!w->isVisibleTo(window))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            // The check boxes and radio items need their indicator too: their size hint. A
            // caption may take two lines.
            const QSize text = fm.size(0, button->text());
            // A push button needs its text, the frame on both sides and 4 pixels of air: a caption
            // 60 wide with a frame of 2 needs 60 + 4 + 4 = 68. For a caption of two lines,
            // fm.size() gives the wider line and the height of both.
            const int width = qobject_cast<const QPushButton*>(w) ? text.width() + 2 * frame + 4
                                                                  : button->sizeHint().width();
            check(w, button->text(), width, text.height() + 2);
        } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
            // A label that wraps is left out, because the width of its text on one line says
            // nothing about the room it needs.
            if (!label->text().isEmpty() && !label->wordWrap())
                check(w, label->text(), fm.horizontalAdvance(label->text()), fm.height());
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            // Only the text now in the field is measured, so an empty field would pass at almost
            // any width. That is why setValues() fills the fields first.
            check(w, edit->text(), fm.horizontalAdvance(edit->text()) + 2 * frame + 4,
                  fm.height() + 2);
        } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            check(w, box->title(), fm.horizontalAdvance(box->title()), fm.height());
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            // The tab bar is one widget that draws all its tabs, so each tab's rectangle is
            // compared with its own caption.
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->tabRect(i).width() < fm.horizontalAdvance(tabs->tabText(i)))
                    clipped << "tab " + tabs->tabText(i);
            }
        } else if (const auto* list = qobject_cast<const QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                // An item's rectangle may be wide enough while the list scrolls, so this finds
                // items narrower than their text, not items outside the visible part.
                const QRect item = list->visualItemRect(list->item(i));
                if (item.width() < fm.horizontalAdvance(list->item(i)->text()))
                    clipped << w->objectName() + " item " + list->item(i)->text();
            }
        }
    }
    return clipped;
}

} // namespace

class TestDisplay : public QObject {
    Q_OBJECT
    QFont desktopFont_;

    // The fields are found by object name in the main window, whichever tab page they are on, so
    // one call before the walk through the pages is enough.
    void setValues(TQN520Frm& frm) {
        // The widest values the fields take.
        const QList<QPair<const char*, const char*>> values = {
            {"ComTxt", "32"},          {"StaTxt", "007"},    {"FaultTxt", "18"},
            {"MomTxt", "99"},          {"EgArmHTxt", "12"},  {"EgArmMTxt", "59"},
            {"EgDArmHTxt", "12"},      {"EgDArmMTxt", "59"}, {"CurHrTxt", "12"},
            {"CurMinTxt", "59"},       {"CurSecTxt", "59"},  {"Lev1CapTxt", "8888888"},
            {"Lev2CapTxt", "8888888"}, {"DevIdxTxt", "300"}, {"DomeIDTxt", "255"},
            {"CapTxt", "8888888"}};
        for (const auto& [name, value] : values)
            FindControl<QLineEdit>(&frm, name)->setText(QString::fromLatin1(value));
    }

private slots:
    void initTestCase() { desktopFont_ = QApplication::font(); }
    // The font belongs to the whole application, so it is put back after each row, also after a
    // failed one.
    void cleanup() { QApplication::setFont(desktopFont_); }

    void nothingClipped_data() {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("desktop font") << 1.0;
        QTest::newRow("font 1.5 times larger") << 1.5;
        QTest::newRow("font twice as large") << 2.0;
    }
    void nothingClipped() {
        QFETCH(double, fontScale);
        QFont font = desktopFont_;
        // The size is worked out from the saved font and not from the current one, so the factors
        // cannot multiply: the last row gives 2.0 times the desktop size, not 1.5 times 2.0.
        font.setPointSizeF(desktopFont_.pointSizeF() * fontScale);
        // Set before any window exists, so the windows are built and laid out with this font from
        // the start.
        QApplication::setFont(font);

        TQN520Frm frm;
        // The windows are local variables that also have Qt parents. Declared after its parent,
        // each is destroyed before it, so the parent never tries to delete an object on the stack.
        // Keep this order.
        TZonesFrm zones(frm.zoneLampList(), &frm);
        frm.setZonesFrm(&zones);
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // Proves that the scaled run really is scaled: with QT_SCALE_FACTOR=2 the ratio must be 2,
        // and without the variable exactly 1. Otherwise the second run could pass without testing
        // anything new.
        QCOMPARE(frm.devicePixelRatio(), qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                             : 1.0);
        // The window's font follows the desktop's: larger with a larger desktop font.
        if (fontScale > 1.0)
            QVERIFY(QFontInfo(frm.font()).pixelSize() > 11 * fontScale * 0.9);
        setValues(frm);
        frm.SetStatus("Version 1.2 Error Receiving Device Data");
        auto* pages = FindControl<QTabWidget>(&frm, "PageControl1");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            // Gives the event loop time to lay out the page just brought to the front, since sizes
            // read too early could be those from before the layout.
            QTest::qWait(20);
            const QStringList clipped = Clipped(&frm);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
        }

        zones.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zones));
        QStringList clipped = Clipped(&zones);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
        TAddZoneFrm edit(*FindControl<QListWidget>(&zones, "ZoneList"), &zones);
        // Fills the dialog before it is shown, so its fields have text to measure. It works on the
        // list of the Zone Lamps dialog, which therefore has to outlive it.
        edit.SetEditing(0, "Zone0", "888");
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        clipped = Clipped(&edit);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
    }
};

QTEST_MAIN(TestDisplay)
#include "test_display.moc"
