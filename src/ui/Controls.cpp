/*
 * Makes the edits, check boxes, buttons and labels that the windows share, each with an accessible
 * name and owned by the parent passed in, and sets up fixed-size dialogs. Sizes given in drawn
 * pixels are scaled by the font and never below their drawn value. That makes the order matter: a
 * widget needs its final font before its size is worked out, as SetUpDialog does it.
 */
#include "Controls.h"

#include "UpDown.h"
#include "model/CodePage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace qn520 {
namespace {

// The windows were drawn for an 11-pixel font; the usual desktop font is 12 pixels high.
constexpr double kDrawnFontPx = 11.0;
constexpr double kUsualDesktopFontPx = 12.0;
// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kLineEditTextMargin = 2;

// Lets through one frame of a style animation per interval. The frames in between are
// accepted without a repaint: a frame left unaccepted would stop the animation.
class StyleAnimationPacer : public QObject {
public:
    StyleAnimationPacer(int intervalMs, QObject* parent)
        : QObject(parent), intervalMs_(intervalMs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::StyleAnimationUpdate)
            return QObject::eventFilter(watched, event);
        // The first frame always passes because the timer has not started. With an interval of 50
        // ms and frames at 0, 16, 32, 48 and 64 ms, those at 0 and 64 are drawn. Skipped frames do
        // not restart the timer, so they cannot hold back the next one.
        if (drawn_.isValid() && drawn_.elapsed() < intervalMs_) {
            event->accept();
            return true;
        }
        drawn_.start();
        return false;
    }

private:
    int intervalMs_;
    QElapsedTimer drawn_;
};

} // namespace

// The widget owns the pacer, which lives as long as it does. A second call adds another pacer and
// does not replace the first.
void PaceStyleAnimation(QWidget* widget, int intervalMs) {
    widget->installEventFilter(new StyleAnimationPacer(intervalMs, widget));
}

// Measures with the edit's present font, so set the font first. Three digits of 7 pixels, a space
// of 4 and no text margins need 21 + 4 + 4 = 29 pixels, to which the style adds its frame.
void SetWidthForDigits(QLineEdit* edit, int digits) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    // initFrom does not fill in the frame width, so it is set here for the style to count.
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QFontMetrics metrics = edit->fontMetrics();
    const QMargins margins = edit->textMargins();
    const int text = metrics.horizontalAdvance(QString(digits, u'0')) +
                     metrics.horizontalAdvance(u' ') + margins.left() + margins.right() +
                     2 * kLineEditTextMargin;
    edit->setFixedWidth(
        edit->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), edit)
            .width());
}

// The layout has no parent yet; the caller must add it to one. The stretch at the end takes spare
// width, so the two controls stay side by side.
QHBoxLayout* EditWithUpDown(QLineEdit* edit, UpDown* upDown, int digits, bool upDownLeft) {
    SetWidthForDigits(edit, digits);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    if (upDownLeft)
        row->addWidget(upDown);
    row->addWidget(edit);
    if (!upDownLeft)
        row->addWidget(upDown);
    row->addStretch();
    return row;
}

QFont TahomaFont(const QFont& base, int pixelSize) {
    QFont font = base;
    font.setFamilies({QStringLiteral("Tahoma"), base.family()});
    // A desktop font of 16 pixels gives a scale of 1.33 and turns 11 pixels into 15; one of 12 or
    // less leaves 11.
    const double desktopPx = QFontInfo(QApplication::font()).pixelSize();
    const double scale = std::max(1.0, desktopPx / kUsualDesktopFontPx);
    font.setPixelSize(int(std::lround(pixelSize * scale)));
    return font;
}

// With a widget font of 15 pixels the scale is 15 / 11, so 100 becomes 136.
int AtFont(const QWidget* widget, int pixels) {
    const double scale = std::max(1.0, QFontInfo(widget->font()).pixelSize() / kDrawnFontPx);
    return int(std::lround(pixels * scale));
}

QSize AtFont(const QWidget* widget, QSize size) {
    return {AtFont(widget, size.width()), AtFont(widget, size.height())};
}

// The four values are rounded separately, so an edge can be a pixel off: at 15 / 11, x 1 and width
// 1 stay 1 and 1 and end at 2, while 2 scaled by itself is 3.
QRect AtFont(const QWidget* widget, QRect rect) {
    return {AtFont(widget, rect.x()), AtFont(widget, rect.y()), AtFont(widget, rect.width()),
            AtFont(widget, rect.height())};
}

// The pattern has to match the whole text and needs no anchors. An empty pattern leaves the edit
// without a validator.
QLineEdit* NewEdit(QWidget* parent, const QString& objectName, const QString& accessibleName,
                   const QString& pattern) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    if (!pattern.isEmpty()) {
        // A validator rather than a maximum length: it refuses what is typed or pasted but
        // leaves texts that the program writes whole.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    }
    return edit;
}

namespace {
class AnsiValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // There is no intermediate state, so a character that AnsiMissing reports is refused as it
        // is typed.
        return AnsiMissing(input).isEmpty() ? Acceptable : Invalid;
    }
};
} // namespace

void KeepToAnsi(QLineEdit* edit) {
    // An edit has one validator: this takes the place of a pattern given to NewEdit.
    edit->setValidator(new AnsiValidator(edit));
}

// A maximum of 3 gives "[0-9]{0,3}", which takes "12" and refuses "1234"; zero or less sets no
// limit. Empty text is acceptable too, so the reader of the value must allow for it.
QLineEdit* NewDigitsEdit(QWidget* parent, const QString& objectName, const QString& accessibleName,
                         int maxDigits) {
    const QString pattern =
        maxDigits > 0 ? QStringLiteral("[0-9]{0,%1}").arg(maxDigits) : QStringLiteral("[0-9]*");
    return NewEdit(parent, objectName, accessibleName, pattern);
}

QCheckBox* NewCheck(QWidget* parent, const QString& objectName, const QString& caption) {
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(objectName);
    check->setAccessibleName(caption);
    return check;
}

QPushButton* NewButton(QWidget* parent, const QString& objectName, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(caption);
    // In a dialog push buttons are auto-default unless told otherwise, and Enter in an edit could
    // then click one.
    button->setAutoDefault(false);
    return button;
}

void SetUpDialog(QDialog* dialog, const QString& objectName, const QString& title, QSize size) {
    // These flags leave a title bar without a close button. Changing them hides a visible window,
    // so call this before the dialog is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setFont(TahomaFont(dialog->font(), 11));
    dialog->setFixedSize(AtFont(dialog, size));
}

QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    // The name is taken from the text once; code that changes the text later must set it again, as
    // ShowCount does.
    label->setAccessibleName(text);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

} // namespace qn520
