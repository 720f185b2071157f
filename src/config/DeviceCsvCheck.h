#pragma once

#include "CsvDialect.h"
#include "DeviceCsv.h"

#include "model/DeviceColumns.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

// The rules by which the cells of a spreadsheet row become the values of a slot: the import
// of a file, the edit of one cell and a paste of rows all check their cells by them.

namespace qn520::csv {

inline constexpr char kZoneSeparator = ';';
inline constexpr std::int32_t kMaxDeviceId = kMaxRecordDeviceId;
inline constexpr int kMaxDomeId = 255;
// The column of the flag bits that no named column carries; a file may leave it out.
inline const QString kOtherBitsColumn = QStringLiteral("Other Bits");

QString Quoted(const QString& text);

// A whole number of plain decimal digits, blanks around it allowed.
std::optional<qint64> Digits(const QString& text);

// The item of a word among the page's words, case aside.
std::optional<int> WordItem(const QString& text, const QStringList& words);

// "neither A nor B", "none of A, B and C"
QString NoneOf(const QStringList& words);

// The names of the zone lamps in the file: each bit's name as the pages show it, or, where
// two zone lamps share that name, the entry as the Device Data page lists it ("Ward A=002").
class ZoneNames {
public:
    explicit ZoneNames(const ZoneLampList& zones);

    // The labels separated by ";", a ";" or "\\" inside a label escaped by a "\\"; only the
    // bits of Carried().
    QString Text(SlotNumber mask) const;

    // The bits a cell of zone lamps can name: those of the list's first eight zone lamps. The
    // others (a bit past the end of the list, or past the eighth zone lamp) go as "Other Bits".
    SlotNumber Carried() const;

    // The mask of the names separated by ";". A name is looked for among the labels, then
    // among the plain names, each time with case first; a label or name that several zone
    // lamps carry stands for the first of them not yet named in the cell. What cannot be
    // found is added to `problems`.
    SlotNumber Mask(const QString& cell, QStringList& problems) const;

private:
    // The names of a cell: split at each ";" that no "\\" escapes, the escapes taken off.
    static QStringList SplitNames(const QString& cell);

    // The zone lamps a name stands for: those whose label it is, else those whose entry or
    // plain name it is, each time with case first. More than one means the name is ambiguous.
    QList<int> Find(const QString& name) const;

    std::array<QString, ZoneLampList::kMaskBits> names_;
    std::array<QString, ZoneLampList::kMaskBits> labels_;
    std::array<QString, ZoneLampList::kMaskBits> entries_; // "name=ID" of the listed ones
    int listed_ = 0;    // the zone lamps of the list that a mask has bits for
    QStringList known_; // the labels of those a device can light
};

// The outputs of "Sound, Relay 2", case aside; unknown parts are added to `unknown`.
SlotNumber OutputMask(const QString& cell, QStringList& unknown);

// The problem with a device text, if any.
std::optional<QString> TextProblem(const QString& text);

// The problems of an import, kept up to a number a person reads; the rest are counted.
class ProblemList {
public:
    explicit ProblemList(DeviceCsvImport& result) : result_(result) {}
    void Add(CsvProblem problem) {
        if (result_.problems.size() < kMaxCsvProblems)
            result_.problems.push_back(std::move(problem));
        else
            ++result_.problemsNotKept;
    }

private:
    DeviceCsvImport& result_;
};

// Checks the rows below the header and fills the table.
class RowChecker {
public:
    RowChecker(const std::array<int, kDeviceColumnCount>& where, int otherBitsAt,
               const ZoneNames& zones, DeviceTable& table, ProblemList& problems)
        : where_(where), otherBitsAt_(otherBitsAt), zones_(zones), table_(table),
          problems_(problems) {}

    void Check(const CsvRow& row);

private:
    QString Cell(DeviceColumn column) const;
    void Add(DeviceColumn column, const QString& message);
    void AddAt(int at, const QString& message) { problems_.Add({row_->line, at + 1, message}); }

    std::optional<int> Slot();
    std::int32_t DeviceId();
    SlotNumber Flags();
    // The optional column of the bits no named column carries, added to the slot's flags.
    void OtherBits(DeviceSlot& slot);
    SlotNumber DomeId();

    const std::array<int, kDeviceColumnCount>& where_;
    int otherBitsAt_;
    const ZoneNames& zones_;
    DeviceTable& table_;
    ProblemList& problems_;
    const CsvRow* row_ = nullptr;
    std::map<int, int> firstLine_; // slot: the line that first gave it
};

} // namespace qn520::csv
