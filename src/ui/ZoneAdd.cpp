/*
 * Runs the small form that turns a name and an ID into one "name=ID" line of the caller's list
 * box. The constructor leaves the form adding; SetEditing, called before the form is shown,
 * switches it to replacing an existing line and fills the fields. OK checks the trimmed fields
 * first and writes to the list only when they pass, so a refused entry leaves the form open and
 * the list unchanged.
 */
#include "ZoneAdd.h"

#include "Controls.h"
#include "Messages.h"
#include "model/CodePage.h"
#include "model/Numbers.h"
#include "model/ZoneLampList.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <stdexcept>

namespace qn520 {
namespace {

constexpr int kIdChars = 3;

// Compares the UTF-16 code unit: tabs and line breaks count as blanks, a no-break space (U+00A0)
// does not.
bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

} // namespace

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    // On text made only of blanks, begin has already reached end, so this loop stops at once and
    // the result is empty. For " 12 " begin is 1 and end becomes 3, which leaves "12".
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// "Hall " and " 07" give "Hall=07": the ID stays text, so its leading zero survives.
QString TAddZoneFrm::EntryText(const QString& name, const QString& id) {
    return TrimBlanks(name) + u'=' + TrimBlanks(id);
}

TAddZoneFrm::TAddZoneFrm(QListWidget& zoneList, QWidget* owner)
    : QDialog(owner), zoneList_(zoneList) {
    SetUpDialog(this, QStringLiteral("AddZoneFrm"), tr("Add Zone Lamp"), QSize(307, 132));

    const QFont fieldFont = TahomaFont(font(), 13);
    ZNameTxt = NewEdit(this, QStringLiteral("ZNameTxt"), tr("Zone Lamp Name"));
    ZNameTxt->setFont(fieldFont);
    KeepToAnsi(ZNameTxt);
    ZNameTxt->setGeometry(AtFont(this, QRect(16, 40, 153, 24)));
    // Three characters can be typed, any characters; a longer ID that is being edited is
    // shown whole.
    ZIDTxt = NewEdit(this, QStringLiteral("ZIDTxt"), tr("Zone ID"),
                     QStringLiteral(".{0,%1}").arg(kIdChars));
    ZIDTxt->setFont(fieldFont);
    ZIDTxt->setGeometry(AtFont(this, QRect(208, 40, 49, 24)));
    NewLabel(this, tr("Zone Lamp Name"), ZNameTxt)
        ->setGeometry(AtFont(this, QRect(16, 22, 153, 16)));
    NewLabel(this, tr("Zone ID"), ZIDTxt)->setGeometry(AtFont(this, QRect(208, 22, 90, 16)));
    CancelBtn = NewButton(this, QStringLiteral("CancelBtn"), tr("Cancel"));
    CancelBtn->setGeometry(AtFont(this, QRect(112, 88, 75, 25)));
    OKBtn = NewButton(this, QStringLiteral("OKBtn"), tr("OK"));
    OKBtn->setGeometry(AtFont(this, QRect(208, 88, 75, 25)));
    OKBtn->setDefault(true);

    connect(OKBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TAddZoneFrm::SetEditing(int editIndex, const QString& name, const QString& id) {
    mode_ = kEditing;
    editIndex_ = editIndex;
    setWindowTitle(tr("Zone Lamp Edit"));
    ZNameTxt->setText(name);
    ZIDTxt->setText(id);
}

void TAddZoneFrm::OKBtnClick() {
    const QString entry = EntryText(ZNameTxt->text(), ZIDTxt->text());
    // A configuration file would lose such a zone lamp (and with "[" every one after it).
    if (!ZoneLampList::NameFitsFile(TrimBlanks(ZNameTxt->text()))) {
        ShowMessage(this, tr("A zone lamp name cannot begin with \"[\" or \";\": a configuration "
                             "file would not keep it. Please change the name."));
        return;
    }
    // Nor a name or ID that a send could not carry: it would refuse the configuration.
    if (ToAnsi(TrimBlanks(ZNameTxt->text())).size() > kZoneNameSize) {
        ShowMessage(this, tr("A zone lamp name has at most %1 characters: a controller holds no "
                             "more. Please shorten the name.")
                              .arg(kZoneNameSize));
        return;
    }
    // The field has room for "-1", hence the lower bound; 0 and kZoneIdMax themselves pass.
    if (const int id = IntegerOr(TrimBlanks(ZIDTxt->text())); id < 0 || id > kZoneIdMax) {
        ShowMessage(this, tr("A zone lamp ID is a number from 0 to %1: a controller holds three "
                             "digits. Please change the ID.")
                              .arg(kZoneIdMax));
        return;
    }
    // The checks above hold for both modes; only adding also insists on an ID.
    if (mode_ != kEditing) {
        if (TrimBlanks(ZIDTxt->text()).isEmpty()) {
            ShowMessage(this, tr("An ID must be entered"));
            return;
        }
        zoneList_.addItem(entry);
    } else {
        // Editing validates nothing: an empty name or ID is taken as it is.
        QListWidgetItem* line = zoneList_.item(editIndex_);
        // item() gives null for a row outside the list. Throwing skips accept(), so the form does
        // not close as if the edit had been stored.
        if (!line)
            throw std::out_of_range("The edited zone lamp line no longer exists");
        line->setText(entry);
    }
    accept();
}

// Nothing needs undoing, since only OKBtnClick writes to the list.
void TAddZoneFrm::CancelBtnClick() {
    reject();
}

} // namespace qn520
