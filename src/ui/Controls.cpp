#include "Controls.h"

#include "UpDown.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace qn520 {

QHBoxLayout* EditWithUpDown(QLineEdit* edit, UpDown* upDown, int width, bool upDownLeft) {
    edit->setFixedWidth(width);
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
    font.setPixelSize(pixelSize);
    return font;
}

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
    button->setAutoDefault(false);
    return button;
}

void SetUpDialog(QDialog* dialog, const QString& objectName, const QString& title, QSize size) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setFont(TahomaFont(dialog->font(), 11));
    dialog->setFixedSize(size);
}

QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

} // namespace qn520
