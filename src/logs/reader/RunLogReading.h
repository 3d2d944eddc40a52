#pragma once

#include "core/model/RunLog.h"
#include "logs/reader/NodeExtras.h"
#include "logs/reader/TopLogTreeNode.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vorn::logs {

class DetailsFile;
class FilterPass;
class LogItem;
class RunLogLoad;

// The application's class for the entity "RunLog": turns the run's run-log file
// (docs/run-log-format.md) into a tree of LogItems carrying Events, and sorts the items and the
// run-level events into three severity sets (success, warning, error).
//
// Reading starts on a thread of its own the first time the tree is asked for, and follows the
// file while the run is in progress (its "result" is 3 and its engine still lives). At a clean
// end of a finished run the stored counts are corrected to what the file holds and marked
// valid. Then the tree is filtered on the main thread, a slice at a time, and only then is the
// load complete and the log window asked to redraw.
//
// The window is reached only through the signals below, always emitted on the main thread.
// While reading, the thread waits for the main thread to take each row reload and each store
// refresh; cancelling (the record going away) ends every such wait at once.
class RunLogReading : public QObject, public model::RunLog, public TopLogTreeNode {
    Q_OBJECT
public:
    RunLogReading();
    ~RunLogReading() override;

    // The root of the tree: made, and reading started, on the first call. Main thread.
    LogItem* rootLogItem();
    // The sizes of the success, warning and error sets read so far, taken together (starts
    // reading). Which set holds a node, the node itself tells (severitySet()).
    std::array<std::uint32_t, 3> severityCounts();
    // Whether the success, error or warning set holds the object.
    bool containsEvent(const LogTreeNode* node) const;
    // The details record at offset in the details file; none when there is none or it can't
    // be read (logged). Main thread.
    std::optional<QVariantMap> detailsAtOffset(std::uint64_t offset);
    // The details record of an item or event of this log, read at offset on the first ask and
    // kept; none for offset 0 or when it can't be read. Main thread.
    const std::optional<QVariantMap>& detailsOf(const LogTreeNode* node, std::uint64_t offset);
    // What the main thread added to an item or event of this log: made at the first need, or
    // none yet. Main thread.
    NodeExtras& extrasOf(const LogTreeNode* node) { return extras_[node]; }
    const NodeExtras* extrasIfAny(const LogTreeNode* node) const;

    // What owns the tree's items, events and names: while held, they outlive the run log (for
    // a thread that reads their names). None before reading starts.
    std::shared_ptr<const void> treeOwner() const { return load_; }
    // False only while reading goes on.
    bool loadComplete() const;
    // Entries with a path plus events read so far.
    std::uint32_t numEventsRead() const;
    std::uint32_t hiddenItems() const { return hiddenItemsCount_; }
    void addHiddenCount(std::uint32_t count) { hiddenItemsCount_ += count; }

    // Reads the record again from the store (merging) and decides whether the run is still in
    // progress: its result is 3 and the engine that runs it (enginePID) is still alive. Main
    // thread; failures are logged.
    void refreshFromStoreAndSetInProgress();
    bool inProgress() const;

    // The index of the script's master root among its roots; none for a synchronisation.
    // Main thread.
    std::optional<int> masterRootIndex() const;

    QList<LogTreeNode*> treeChildren() override;
    void filterItemAndChildren(const LogFilter& filter) override;
    // Filters the tree again with the window's filter a slice at a time, the window's other
    // work going on between two slices, however large the log; the hidden count changes once
    // the walk is through. Nothing while a walk is under way. Main thread.
    void filterBySlices();
    bool filteringBySlices() const { return pass_ != nullptr; }

signals:
    // Every 1000 entries and events read: the run's row should show the new count.
    void rowReloadRequested();
    // A walk of the filter by slices during the reading is through: the rows below the run
    // may show what it found.
    void filtered();
    // Reading ended: the rows below the run are to be rebuilt.
    void viewResetRequested();
    // Reading ended: whatever shows the selection's details should look again.
    void selectionChangeRequested();
    // The item's icon was found where a root has the item; its row should show it.
    void itemIconChanged(vorn::logs::LogItem* item);

private:
    friend class RunLogLoad;
    // At the clean end of a finished run: the stored counts become the counts read.
    void correctCounts(const std::array<std::uint32_t, 3>& counts);
    void finishLoad();
    void completeLoad();
    void filterSlice();
    // Filters the run's own events; how many it hides.
    std::uint32_t filterRunEvents(const LogFilter& filter);

    std::shared_ptr<RunLogLoad> load_;
    std::unique_ptr<DetailsFile> details_;
    // Here rather than with the tree: the reader thread may outlive the run log, and these hold
    // the window's rows and icons, which must go on the main thread.
    std::unordered_map<const LogTreeNode*, NodeExtras> extras_;
    std::uint32_t hiddenItemsCount_ = 0;
    bool inProgressAtStart_ = false; // before reading starts
    std::unique_ptr<FilterPass> pass_;
    QTimer passSlices_;
    bool finishing_ = false; // the reading ended: complete once the tree is filtered
};

} // namespace vorn::logs
