#pragma once

#include "model/Configuration.h"

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

class QUndoStack;

namespace qn520 {

// The configuration the window edits (site settings, zone lamps, device table) and its undo
// history. Every change made by the user goes through here as one named step that Undo takes
// back and Redo makes again. The pages and dialogs show its values and change them only
// through its functions; it knows no widget.
//
// It also knows the file the configuration was last loaded from or saved to, and whether the
// configuration differs from that file: undoing back to the saved state makes it clean again.
class SiteDocument : public QObject {
    Q_OBJECT
public:
    enum Part { Settings = 1, ZoneLamps = 2, Table = 4 };
    Q_DECLARE_FLAGS(Parts, Part)

    // The history keeps at least this many steps.
    static constexpr int kUndoLimit = 200;

    // Starts clean, with no history and no file, on start (a blank configuration unless
    // given).
    explicit SiteDocument(QObject* parent = nullptr);
    SiteDocument(const Configuration& start, QObject* parent);
    ~SiteDocument() override;

    const Configuration& configuration() const { return config_; }
    const SiteSettings& settings() const { return config_.settings; }
    const ZoneLampList& zoneLamps() const { return config_.zones; }
    const DeviceTable& table() const { return config_.devices; }

    // Direct access without a step, for what fills the configuration piece by piece and
    // records the whole as one step when it is done (a load from the controller, the zone
    // lamp dialog: see Record), and for the set-up of tests.
    DeviceTable& tableStorage() { return config_.devices; }
    ZoneLampList& zoneLampStorage() { return config_.zones; }

    // The steps. Each does nothing when it would change nothing. name is what Undo and Redo
    // show ("Edit Device 5").
    void SetSlot(int index, const DeviceSlot& slot, const QString& name);
    void SetSlots(const std::vector<std::pair<int, DeviceSlot>>& changes, const QString& name);
    void SetTable(const DeviceTable& table, const QString& name);
    void SetZoneLamps(const ZoneLampList& zones, const QString& name);
    // Consecutive settings steps of the same name merge into one, so that typing a number
    // is one step. The running clock's fields are not part of the document.
    void SetSettings(const SiteSettings& settings, const QString& name);
    void Replace(const Configuration& config, const QString& name);
    // Whether what a step recorded is whole, or what a load that broke off left: part the
    // controller's, part what the configuration held before.
    enum class Completeness { Whole, BrokenOff };
    // The configuration has already been changed through the storage: before is what it was,
    // after what it is now. Recorded as one step.
    void Record(const Configuration& before, const Configuration& after, const QString& name,
                Completeness completeness = Completeness::Whole);
    // The configuration is what a step recorded as broken off left, with no step after it
    // (an undo of it, or any other edit, ends this; a redo of it brings it back).
    bool isBrokenOff() const;

    // A new start: this configuration, no history, no file, clean.
    void Reset(const Configuration& config);

    QUndoStack& undoStack() { return *stack_; }
    void Undo();
    void Redo();
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;

    // The file last loaded or saved ("" before either), and whether the configuration differs
    // from it (from the blank start without a file, or from the version opened).
    const QString& filePath() const { return filePath_; }
    bool isModified() const;
    // The configuration is now what path holds.
    void MarkSaved(const QString& path);
    // The configuration is now what a version of the site book holds, named name
    // ("north.ini@1a2b3c4"): there is no file, so a save asks for one.
    void MarkVersion(const QString& name);
    // The window's caption: base, " - " and the file's or the version's name when there is
    // one, "*" while modified.
    QString Caption(const QString& base) const;
    // The name for the question before changes are thrown away: the file's or the version's
    // name, or "Untitled".
    QString DisplayName() const;

    // The settings as the document keeps them: the clock fields and the Com Port cleared.
    // Neither is a value of a configuration file: the clock runs with the time, and the port
    // is where this machine reaches the controller.
    static SiteSettings WithoutClock(SiteSettings settings);

signals:
    // Parts of the configuration have changed (a step, an undo, a redo, a reset).
    void changed(SiteDocument::Parts parts);
    // The caption has changed: the file or the modified mark.
    void captionChanged();

private:
    class Step;
    friend class Step;
    // The step's configuration goes in; the parts that differ are told.
    void Put(const Configuration& config);
    void Push(Configuration after, const QString& name, int mergeId = -1);

    Configuration config_;
    QUndoStack* stack_;
    QString filePath_;
    // The name of the version the configuration was opened from, while there is no file.
    QString versionName_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SiteDocument::Parts)

} // namespace qn520
