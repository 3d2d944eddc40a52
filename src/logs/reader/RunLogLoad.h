#pragma once

#include "logs/reader/Event.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/NameStore.h"
#include "logs/reader/NodePool.h"
#include "logs/reader/ReaderCancel.h"
#include "logs/reader/SeveritySet.h"
#include "logs/reader/TailReader.h"
#include "logs/reader/TreeLock.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vorn::logs {

class RunLogReading;

// One reading of a run log: the tree and the severity sets it fills, and the thread that reads.
// It makes and owns every item and event of the tree, and keeps the items' names.
// The run log and the thread share it, so a thread that outlives its run log's patience (a
// hung file) touches nothing that is gone; after a cancel it never reaches the run log again.
class RunLogLoad final : public TailReader::Follow {
public:
    RunLogLoad(RunLogReading* owner, QString logPath, bool parentWasSynch, bool inProgress);
    ~RunLogLoad() override;

    // Starts the reader thread.
    static void start(const std::shared_ptr<RunLogLoad>& load);
    // Cancels, and waits for the thread at most `patience`; a thread still busy then is left
    // to end on its own.
    void stop(std::chrono::milliseconds patience);

    LogItem& root() { return *root_; }
    RunLogReading* owner() const { return owner_; }
    bool parentWasSynch() const { return parentWasSynch_; }
    TreeLock& treeLock() { return treeLock_; }
    // The reader thread's: a new item below parent.
    template <typename Name>
    LogItem* newItem(LogItem* parent, Name name, int action, std::uint64_t detailsOffset) {
        return items_.make(parent, names_.keep(name), std::uint32_t(name.size()), action,
                           detailsOffset);
    }
    SeveritySet& set(int severity) { return sets_[std::size_t(severity)]; }
    const SeveritySet& set(int severity) const { return sets_[std::size_t(severity)]; }
    // The sizes of the three sets, taken together at one moment of the reading.
    std::array<std::uint32_t, 3> setSizes();
    std::uint32_t numEventsReadSoFar() const { return numEventsReadSoFar_.load(); }
    bool loadComplete() const { return loadComplete_.load(); }
    void setLoadComplete() { loadComplete_.store(true); }
    void setInProgress(bool inProgress) { inProgress_.store(inProgress); }
    bool isInProgress() const { return inProgress_.load(); }

    // TailReader::Follow
    bool inProgress() override { return inProgress_.load(); }
    void refresh() override;
    bool pause() override;
    bool cancelled() override { return cancel_->cancelled(); }
    void willWait() override { treeLock_.release(); }

private:
    enum class Ending { Clean, Cancelled, Unopened, Corrupt };

    void run();
    Ending readFile();
    Ending readHeaderAndEntries(TailReader& in);
    Ending readEntries(TailReader& in, bool version2);
    Ending corrupt(const QString& message);
    // Walks the relative path from the cursor; false when it climbs above the root item.
    bool moveCursor(const QByteArray& path, int action, std::uint64_t detailsOffset);
    // Adds an event to the item, or to the run as a whole without one.
    const Event& insertEvent(std::uint16_t code, std::uint8_t errorDomain, std::int32_t errorCode,
                             std::uint64_t detailsOffset, LogItem* item);
    // Moves the item from the set that holds it, if any, into the set of severity.
    void moveToSet(LogItem& item, int severity);
    void countRead();
    void finish(Ending ending);

    RunLogReading* owner_;
    const QString logPath_;
    const bool parentWasSynch_;
    std::shared_ptr<ReaderCancel> cancel_ = std::make_shared<ReaderCancel>();
    // Over the tree and the sets; the reader holds it while it reads entries.
    TreeLock treeLock_;
    NameStore names_;
    NodePool<LogItem> items_;
    NodePool<Event> events_;
    LogItem* root_;
    std::array<SeveritySet, 3> sets_{SeveritySet(0), SeveritySet(1), SeveritySet(2)};
    LogItem* cursor_ = nullptr;
    QString componentText_;
    std::atomic<std::uint32_t> numEventsReadSoFar_{0};
    std::atomic<bool> loadComplete_{false};
    std::atomic<bool> inProgress_;
    // Counted as the writer counts: each event under its severity, and an item entry (not an
    // error or folder entry) without events as one success.
    std::array<std::uint32_t, 3> writerCounts_{};

    std::thread thread_;
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool threadDone_ = false;
};

} // namespace vorn::logs
