/*
 * Turns a table cell into an editor of the kind its column needs and carries the cell's text into
 * it and back. The column decides which widget is built; from then on the widget's own class
 * decides how the text is read and written, so a new kind of editor needs a branch in both
 * directions. The text comes from the model's edit role and goes back through setData under the
 * same role. Check lists are filled with the wording the cells use, because checked items are
 * matched by their text.
 */
#include "DeviceCellDelegate.h"

#include "config/DeviceCsv.h"
#include "model/CodePage.h"
#include "model/DeviceColumns.h"
#include "model/SlotText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>

namespace qn520 {
namespace {

// Eight digits reach at most 99999999, which fits the signed 32-bit range of a device ID.
constexpr int kDeviceIdDigits = 8;
constexpr int kDomeIdDigits = 3;
constexpr char kZoneSeparator = ';';

DeviceColumn ColumnOf(const QModelIndex& index) {
    return DeviceColumn(index.column());
}

// The items of a check list editor: the outputs, or the zone lamps by the names an import
// reads.
QStringList CheckItems(DeviceColumn column, const ZoneLampList& zones) {
    // Each item is the text of a mask with a single bit set, so item i stands for bit i and reads
    // as it does in a cell. The output loop includes kRelayCount itself, because the sound output
    // takes a bit beside the relays. Zone lamps stop at kMaskBits, since a lamp past the mask has
    // no bit to be stored in.
    QStringList items;
    if (column == DeviceColumn::Outputs) {
        for (int bit = 0; bit <= kRelayCount; ++bit)
            items << OutputsText(SlotNumber(1u << bit));
    } else {
        const int count = std::min(zones.count(), int(ZoneLampList::kMaskBits));
        for (int bit = 0; bit < count; ++bit)
            items << ZoneLampsCellText(SlotNumber(1u << bit), zones);
    }
    return items;
}

// The same string splits the cell's text and joins it again, so it must be the one that the
// model's edit text uses for that column.
QString Separator(DeviceColumn column) {
    return column == DeviceColumn::Outputs ? QStringLiteral(", ") : QString(QChar(kZoneSeparator));
}

} // namespace

// The zone lamp list is held by reference and must outlive the delegate. Its names are read when
// an editor is created, so a changed list shows in the next editor opened.
DeviceCellDelegate::DeviceCellDelegate(const ZoneLampList& zones, QObject* parent)
    : QStyledItemDelegate(parent), zones_(zones) {}

QWidget* DeviceCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    const DeviceColumn column = ColumnOf(index);
    QWidget* editor = nullptr;
    switch (column) {
    case DeviceColumn::Slot:
        return nullptr;
    case DeviceColumn::Type:
    case DeviceColumn::Priority: {
        auto* box = new QComboBox(parent);
        box->addItems(column == DeviceColumn::Type ? DeviceTypeNames() : DevicePriorityNames());
        editor = box;
        break;
    }
    case DeviceColumn::Active:
    case DeviceColumn::Egress:
    case DeviceColumn::DomeLight: {
        auto* check = new QCheckBox(DeviceColumnName(column), parent);
        // A check box paints no background of its own; without this the cell's text would show
        // through behind the caption.
        check->setAutoFillBackground(true);
        editor = check;
        break;
    }
    case DeviceColumn::Outputs:
    case DeviceColumn::ZoneLamps: {
        auto* list = new QListWidget(parent);
        for (const QString& item : CheckItems(column, zones_)) {
            auto* entry = new QListWidgetItem(item, list);
            entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // An item gets a check box only once it has a check state, so the flag above would not
            // be enough.
            entry->setCheckState(Qt::Unchecked);
        }
        editor = list;
        break;
    }
    default: {
        auto* edit = new QLineEdit(parent);
        switch (column) {
        case DeviceColumn::DeviceId:
            edit->setMaxLength(kDeviceIdDigits);
            break;
        case DeviceColumn::DomeId:
            edit->setMaxLength(kDomeIdDigits);
            break;
        case DeviceColumn::Capcode:
            edit->setMaxLength(kCapcodeMaxChars);
            break;
        default:
            edit->setMaxLength(kTextMaxChars);
            break;
        }
        // The pattern also accepts an empty field, so a number can be cleared. The validator
        // belongs to the edit and is deleted with it.
        if (column != DeviceColumn::Text)
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), edit));
        editor = edit;
        break;
    }
    }
    editor->setAccessibleName(DeviceColumnName(column));
    return editor;
}

void DeviceCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // The match ignores case. A text that is not among the choices gives -1, which is raised
        // to 0, the first choice.
        box->setCurrentIndex(std::max(0, box->findText(text, Qt::MatchFixedString)));
    } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        check->setChecked(text == YesNo(true));
    } else if (auto* list = qobject_cast<QListWidget*>(editor)) {
        // The same name twice stands for two zone lamps: they are checked in order.
        QStringList left = text.split(Separator(ColumnOf(index)), Qt::SkipEmptyParts);
        // removeOne takes out one equal name at a time. With the lamps Hall, Exit, Hall and the
        // text "Hall;Hall", the first item uses up one Hall, Exit finds nothing and the third item
        // uses up the other.
        for (int i = 0; i < list->count(); ++i) {
            const bool take = left.removeOne(list->item(i)->text());
            list->item(i)->setCheckState(take ? Qt::Checked : Qt::Unchecked);
        }
        list->setCurrentRow(0);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
    }
}

void DeviceCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        text = box->currentText();
    } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        text = YesNo(check->isChecked());
    } else if (auto* list = qobject_cast<QListWidget*>(editor)) {
        // Collected in list order, which is bit order, whatever order the items were checked in.
        // With nothing checked the text is empty.
        QStringList checked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                checked << list->item(i)->text();
        text = checked.join(Separator(ColumnOf(index)));
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text();
    }
    // An editor closed without a change writes nothing. The comparison must use the edit role, the
    // one the editor was filled from, since the display text of a cell may differ.
    if (text != index.data(Qt::EditRole).toString())
        model->setData(index, text, Qt::EditRole);
}

void DeviceCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    QRect rect = option.rect;
    if (auto* list = qobject_cast<QListWidget*>(editor)) {
        // A check list shows all its items below the cell's top.
        const int rows = std::max(1, list->count());
        // Multiplied before dividing, to lose little to rounding: 7 items at a font height of 16
        // give 112 * 5 / 4 + 6 = 146 pixels. The list never gets smaller than its cell.
        rect.setHeight(std::max(rect.height(), rows * list->fontMetrics().height() * 5 / 4 + 6));
        rect.setWidth(std::max(rect.width(), list->sizeHintForColumn(0) + 30));
    }
    editor->setGeometry(rect);
}

} // namespace qn520
