/*
 * Holds the current configuration and moves it between states through undo steps that each carry
 * full copies of before and after. The setters change a copy and hand it to Push; pushing a step
 * makes the stack run its redo at once, which lands in Put, where the copy becomes current and the
 * differing parts are announced. Undo ends in Put too. Whether the document is modified is the
 * stack's clean mark.
 */
#include "SiteDocument.h"

#include <QFileInfo>
#include <QUndoCommand>
#include <QUndoStack>

namespace qn520 {
namespace {

// Steps with this id merge with the step before them when it has the same name.
constexpr int kSettingsMergeId = 1;

} // namespace

// One step: the configuration before and after it. A device table is 14 KB, so even a
// history of whole-table steps stays small.
class SiteDocument::Step : public QUndoCommand {
public:
    Step(SiteDocument& doc, Configuration before, Configuration after, const QString& name,
         int mergeId, Completeness completeness = Completeness::Whole)
        : QUndoCommand(name), doc_(doc), before_(std::move(before)), after_(std::move(after)),
          mergeId_(mergeId), completeness_(completeness) {}

    Completeness completeness() const { return completeness_; }

    void undo() override { doc_.Put(before_); }
    void redo() override { doc_.Put(after_); }
    int id() const override { return mergeId_; }
    // The stack asks this only when both ids are equal and not -1, so a command with id 1 must be
    // a Step. The newer step has already been redone; taking over its after_ is enough.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const Step*>(other);
        if (next->text() != text())
            return false;
        after_ = next->after_;
        // Going from 5 to 12 and back to 5 under one name ends where it began; the stack then
        // drops the merged step.
        setObsolete(after_ == before_);
        return true;
    }

private:
    SiteDocument& doc_;
    Configuration before_;
    Configuration after_;
    int mergeId_;
    Completeness completeness_;
};

SiteDocument::SiteDocument(QObject* parent) : SiteDocument(Configuration::Blank(), parent) {}

SiteDocument::SiteDocument(const Configuration& start, QObject* parent)
    : QObject(parent), config_(start), stack_(new QUndoStack(this)) {
    config_.settings = WithoutClock(config_.settings);
    stack_->setUndoLimit(kUndoLimit);
    connect(stack_, &QUndoStack::cleanChanged, this, &SiteDocument::captionChanged);
}

SiteDocument::~SiteDocument() {
    // The steps refer to this document: they go first. Nobody hears of it: the window that
    // listens is being destroyed too.
    stack_->blockSignals(true);
    stack_->clear();
}

// The fields get the values of a default SiteSettings, so that whole settings can be compared
// without a ticking clock counting as an edit.
SiteSettings SiteDocument::WithoutClock(SiteSettings settings) {
    const SiteSettings blank;
    settings.currentHour = blank.currentHour;
    settings.currentMinute = blank.currentMinute;
    settings.currentSecond = blank.currentSecond;
    settings.currentItem = blank.currentItem;
    settings.currentDate = blank.currentDate;
    settings.comPort = blank.comPort;
    return settings;
}

// Compares before overwriting config_ and emits after it, so a listener that reads the
// configuration finds the new values.
void SiteDocument::Put(const Configuration& config) {
    Parts parts;
    if (!(config.settings == config_.settings))
        parts |= Settings;
    if (!(config.zones == config_.zones))
        parts |= ZoneLamps;
    if (!(config.devices == config_.devices))
        parts |= Table;
    config_ = config;
    if (parts)
        emit changed(parts);
}

// A push discards the undone steps, so an edit that changes nothing is dropped first and Redo
// stays possible.
void SiteDocument::Push(Configuration after, const QString& name, int mergeId) {
    if (after == config_)
        return;
    stack_->push(new Step(*this, config_, std::move(after), name, mergeId));
}

void SiteDocument::SetSlot(int index, const DeviceSlot& slot, const QString& name) {
    if (config_.devices[index] == slot)
        return;
    Configuration after = config_;
    after.devices[index] = slot;
    Push(std::move(after), name);
}

void SiteDocument::SetSlots(const std::vector<std::pair<int, DeviceSlot>>& changes,
                            const QString& name) {
    Configuration after = config_;
    for (const auto& [index, slot] : changes)
        after.devices[index] = slot;
    Push(std::move(after), name);
}

void SiteDocument::SetTable(const DeviceTable& table, const QString& name) {
    Configuration after = config_;
    after.devices = table;
    Push(std::move(after), name);
}

void SiteDocument::SetZoneLamps(const ZoneLampList& zones, const QString& name) {
    Configuration after = config_;
    after.zones = zones;
    Push(std::move(after), name);
}

void SiteDocument::SetSettings(const SiteSettings& settings, const QString& name) {
    Configuration after = config_;
    after.settings = WithoutClock(settings);
    Push(std::move(after), name, kSettingsMergeId);
}

void SiteDocument::Replace(const Configuration& config, const QString& name) {
    Configuration after = config;
    after.settings = WithoutClock(after.settings);
    Push(std::move(after), name);
}

void SiteDocument::Record(const Configuration& before, const Configuration& changed,
                          const QString& name, Completeness completeness) {
    // changed may refer to config_ itself, so it is copied before config_ is set back.
    Configuration after = changed;
    after.settings = WithoutClock(after.settings);
    // Put announces only what differs from config_; with the new values left in place, the push
    // would announce nothing.
    config_ = before;
    config_.settings = WithoutClock(config_.settings);
    if (after == config_) {
        return;
    }
    // The push puts after in again; the views already show it, but are told once more.
    stack_->push(new Step(*this, config_, std::move(after), name, -1, completeness));
}

// The stack's index counts the steps in effect: with three steps and one undone it is 2, and
// command(1) is the one last applied. The cast needs every command on the stack to be a Step.
bool SiteDocument::isBrokenOff() const {
    const int index = stack_->index();
    return index > 0 && static_cast<const Step*>(stack_->command(index - 1))->completeness() ==
                            Completeness::BrokenOff;
}

void SiteDocument::Reset(const Configuration& config) {
    stack_->clear();
    filePath_.clear();
    versionName_.clear();
    Put(Configuration{WithoutClock(config.settings), config.zones, config.devices});
    stack_->setClean();
    // cleanChanged fires only when the mark flips, so a reset of an already clean document needs
    // this to drop the old name from the caption.
    emit captionChanged();
}

void SiteDocument::Undo() {
    stack_->undo();
}

void SiteDocument::Redo() {
    stack_->redo();
}

bool SiteDocument::canUndo() const {
    return stack_->canUndo();
}

bool SiteDocument::canRedo() const {
    return stack_->canRedo();
}

QString SiteDocument::undoText() const {
    return stack_->undoText();
}

QString SiteDocument::redoText() const {
    return stack_->redoText();
}

bool SiteDocument::isModified() const {
    return !stack_->isClean();
}

void SiteDocument::MarkSaved(const QString& path) {
    filePath_ = path;
    versionName_.clear();
    stack_->setClean();
    emit captionChanged();
}

void SiteDocument::MarkVersion(const QString& name) {
    filePath_.clear();
    versionName_ = name;
    stack_->setClean();
    emit captionChanged();
}

namespace {

QString SourceName(const QString& filePath, const QString& versionName) {
    return filePath.isEmpty() ? versionName : QFileInfo(filePath).fileName();
}

} // namespace

QString SiteDocument::DisplayName() const {
    const QString name = SourceName(filePath_, versionName_);
    return name.isEmpty() ? tr("Untitled") : name;
}

// With base "Tool" and an edited C:/sites/north.ini this gives "Tool - north.ini*". Without a
// source the name part is left out, where DisplayName says "Untitled".
QString SiteDocument::Caption(const QString& base) const {
    QString caption = base;
    if (const QString name = SourceName(filePath_, versionName_); !name.isEmpty())
        caption += QStringLiteral(" - ") + name;
    if (isModified())
        caption += u'*';
    return caption;
}

} // namespace qn520
