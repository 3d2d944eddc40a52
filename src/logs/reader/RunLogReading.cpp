/*
 * Turns the first request for a run's log tree into a background reading, and brings the outcome
 * to the window on the main thread. rootLogItem() makes the RunLogLoad that owns the tree and
 * starts its thread. Filtering walks that tree under its TreeLock, either whole or in timer-driven
 * slices that keep their place in pass_. When reading ends, finishLoad() starts a fresh sliced
 * walk, and completeLoad() follows once a walk is through: it marks the load complete and then
 * emits the signals that rebuild the rows.
 */
#include "logs/reader/RunLogReading.h"

#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/Log.h"
#include "logs/reader/DetailsFile.h"
#include "logs/reader/EngineLiveness.h"
#include "logs/reader/Event.h"
#include "logs/reader/FilterPass.h"
#include "logs/reader/LogFilter.h"
#include "logs/reader/RunLogLoad.h"

#include <exception>

namespace vorn::logs {

namespace {

// How long the record's going away waits for its reader to stop.
constexpr auto kStopPatience = std::chrono::seconds(10);
// How long one slice of filtering holds the window at most, about.
constexpr auto kFilterSlice = std::chrono::milliseconds(8);

// Indexed by severity, as the counts are: 0 success, 1 warning, 2 error.
const QString kCountKeys[3] = {QStringLiteral("numSuccesses"), QStringLiteral("numWarnings"),
                               QStringLiteral("numErrors")};

} // namespace

RunLogReading::RunLogReading() {
    // With interval 0 the timer fires each time the event loop has handled what was pending, so
    // slices alternate with the window's other work.
    passSlices_.setInterval(0);
    connect(&passSlices_, &QTimer::timeout, this, &RunLogReading::filterSlice);
}

RunLogReading::~RunLogReading() {
    if (load_) load_->stop(kStopPatience);
}

LogItem* RunLogReading::rootLogItem() {
    if (!load_) {
        const bool synch =
            !valueForKeyPath(u"parentScript.masterRoot").value<store::ManagedObject*>();
        // Has to come before the load is made: while load_ is null the answer goes only into
        // inProgressAtStart_, which the constructor call below passes on.
        refreshFromStoreAndSetInProgress();
        const Result<QString> path = logFilePath();
        // A path that can't be had is logged and the load is made regardless, so the caller still
        // gets a root and later calls don't look for the path again.
        if (!path) logMessage(path.error().toString());
        load_ = std::make_shared<RunLogLoad>(this, path ? path.value() : QString(), synch,
                                             inProgressAtStart_);
        RunLogLoad::start(load_);
    }
    return &load_->root();
}

std::array<std::uint32_t, 3> RunLogReading::severityCounts() {
    rootLogItem();
    return load_->setSizes();
}

bool RunLogReading::containsEvent(const LogTreeNode* node) const {
    if (!load_) return false;
    return load_->set(0).contains(node) || load_->set(2).contains(node) ||
           load_->set(1).contains(node);
}

std::optional<QVariantMap> RunLogReading::detailsAtOffset(std::uint64_t offset) {
    // After a failed path lookup details_ stays null, so the next call tries again.
    if (!details_) {
        const Result<QString> path = detailsFilePath();
        if (!path) {
            logMessage(path.error().toString());
            return std::nullopt;
        }
        details_ = std::make_unique<DetailsFile>(path.value());
    }
    return details_->recordAt(offset);
}

// The reference outlasts the call: none is static, and an unordered_map keeps references to its
// elements valid when it rehashes.
const std::optional<QVariantMap>& RunLogReading::detailsOf(const LogTreeNode* node,
                                                           std::uint64_t offset) {
    static const std::optional<QVariantMap> none;
    if (offset == 0) return none;
    NodeExtras& extras = extrasOf(node);
    // The flag is apart from the result, so a record that couldn't be read is kept as none and not
    // asked for again.
    if (!extras.detailsRead) {
        extras.details = detailsAtOffset(offset);
        extras.detailsRead = true;
    }
    return extras.details;
}

const NodeExtras* RunLogReading::extrasIfAny(const LogTreeNode* node) const {
    const auto found = extras_.find(node);
    return found == extras_.end() ? nullptr : &found->second;
}

bool RunLogReading::loadComplete() const {
    return !load_ || load_->loadComplete();
}

std::uint32_t RunLogReading::numEventsRead() const {
    return load_ ? load_->numEventsReadSoFar() : 0;
}

void RunLogReading::refreshFromStoreAndSetInProgress() {
    // Stays false when the refresh throws, so the run then counts as over and its reader doesn't
    // wait for more at the end of the file.
    bool inProgress = false;
    try {
        if (store::ObjectContext* c = context()) c->refresh(this, true);
        const auto result = static_cast<std::uint16_t>(value(u"result").toUInt());
        // A run whose engine is gone (it crashed, or the machine restarted) stays at 3 in the
        // store; it is over all the same.
        inProgress = result == model::kRunResultInProgress && engineIsRunning(enginePID());
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Exception in refreshFromStoreAndSetInProgress %1")
                       .arg(QString::fromUtf8(e.what())));
    }
    inProgressAtStart_ = inProgress;
    if (load_) load_->setInProgress(inProgress);
}

bool RunLogReading::inProgress() const {
    return load_ ? load_->isInProgress() : inProgressAtStart_;
}

std::optional<int> RunLogReading::masterRootIndex() const {
    const auto* script = dynamic_cast<const model::RunScript*>(parentScript());
    if (!script) return std::nullopt;
    const model::Root* master = script->masterRoot();
    if (!master) return std::nullopt;
    return int(script->rootsArray().indexOf(const_cast<model::Root*>(master)));
}

QList<LogTreeNode*> RunLogReading::treeChildren() {
    LogItem* root = rootLogItem();
    QList<LogTreeNode*> nodes = root->treeChildren();
    for (Event* e : root->events())
        nodes.append(e);
    return nodes;
}

void RunLogReading::filterItemAndChildren(const LogFilter& filter) {
    if (!load_) return;
    {
        // Held for the walk and the count only; the block ends before completeLoad() can emit
        // signals, so their slots run without this lock.
        TreeLock::Reading reading(load_->treeLock());
        FilterPass pass(load_->root(), filter, false);
        pass.walkAll();
        hiddenItemsCount_ = pass.hidden() + filterRunEvents(filter);
    }
    // What a walk by slices under way would still settle, this walk has settled.
    if (!pass_) return;
    pass_.reset();
    passSlices_.stop();
    if (finishing_) completeLoad();
}

void RunLogReading::filterBySlices() {
    if (!load_ || pass_) return;
    // The filter is taken once, here; a change in the window during the walk doesn't reach this
    // pass.
    pass_ = std::make_unique<FilterPass>(load_->root(), currentLogFilter(), false);
    passSlices_.start();
}

void RunLogReading::filterSlice() {
    if (!pass_) return passSlices_.stop();
    {
        TreeLock::Reading reading(load_->treeLock());
        // False while nodes are left: the lock goes with the scope, the reader can get on, and the
        // next timeout resumes from the same pass.
        if (!pass_->walkFor(kFilterSlice)) return;
        // Uses the pass's own filter so that items and run events are judged alike. With 12 hidden
        // by the walk and 3 run events hidden, the count is 15.
        hiddenItemsCount_ = pass_->hidden() + filterRunEvents(pass_->filter());
    }
    pass_.reset();
    passSlices_.stop();
    // The rows take what the walk found on a turn of their own: this one has had its slice.
    if (finishing_)
        QMetaObject::invokeMethod(this, &RunLogReading::completeLoad, Qt::QueuedConnection);
    else QMetaObject::invokeMethod(this, &RunLogReading::filtered, Qt::QueuedConnection);
}

// Callers hold the tree's lock, since the reader may still be adding events to the root.
std::uint32_t RunLogReading::filterRunEvents(const LogFilter& filter) {
    std::uint32_t hidden = 0;
    for (Event* e : load_->root().events()) {
        e->filterItemAndChildren(filter);
        if (!e->matchesFiltering()) ++hidden;
    }
    return hidden;
}

void RunLogReading::correctCounts(const std::array<std::uint32_t, 3>& counts) {
    try {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const auto stored = value(kCountKeys[i]).toUInt();
            // Only a count that differs is written: 118 stored against 120 read is logged and
            // becomes 120.
            if (stored == counts[i]) continue;
            logMessage(QStringLiteral("%1 value of %2 doesn't match actual number read of %3; "
                                      "correcting")
                           .arg(kCountKeys[i])
                           .arg(stored)
                           .arg(counts[i]));
            setValue(kCountKeys[i], counts[i]);
        }
        // Comes last inside the try, so an exception while correcting a count leaves the counts
        // unmarked.
        setValue(u"numEventsAreValid", true);
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Exception thrown %1").arg(QString::fromUtf8(e.what())));
    }
}

void RunLogReading::finishLoad() {
    // Filtered whole once more, the last entries with the rest: a walk under way may have
    // passed items that got children or events since.
    finishing_ = true;
    // Without this reset filterBySlices() would return at once and the old walk would go on.
    pass_.reset();
    filterBySlices();
}

void RunLogReading::completeLoad() {
    if (!finishing_) return; // completed meanwhile by a whole walk
    finishing_ = false;
    // Set before the signals, so a slot that asks loadComplete() gets true.
    load_->setLoadComplete();
    emit selectionChangeRequested();
    emit viewResetRequested();
}

} // namespace vorn::logs
