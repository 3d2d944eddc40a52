#pragma once

#include "daemon/fsevents/BufferQueue.h"
#include "daemon/fsevents/BusyFolders.h"
#include "daemon/fsevents/FanotifyRecords.h"
#include "daemon/fsevents/FsEventSink.h"
#include "daemon/fsevents/HandleResolver.h"
#include "daemon/fsevents/MountDevices.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace vorn::daemon {

// The kernel's change events for the file systems of monitored roots: one fanotify group that
// reports folder handles and names, a whole-file-system mark per file system. One thread only
// reads and queues; another parses, resolves paths and hands events to the sink.
class FsEventReader : public FileSystemMarks {
public:
    struct Options {
        std::size_t maxQueuedBytes = 4 * 1024 * 1024;
    };

    explicit FsEventReader(FsEventSink& sink) : FsEventReader(sink, Options{}) {}
    FsEventReader(FsEventSink& sink, Options options);
    ~FsEventReader() override;
    FsEventReader(const FsEventReader&) = delete;
    FsEventReader& operator=(const FsEventReader&) = delete;

    // Opens the group and starts both threads. False when the kernel refuses fanotify (not
    // root, a container without it): logged once, and every root is then untrusted.
    bool start();
    bool isAvailable() const { return groupFd_.load() >= 0; }

    FileSystemMark markFileSystemOf(const QByteArray& rootPath) override;
    // Reads the group until the kernel's queue is empty, then waits (a few seconds at most)
    // until the processing thread has handled all that was read.
    bool awaitQueuedEvents() override;

    // Parses one buffer of records and hands its events to the sink, as the processing thread
    // does with each buffer read. A malformed buffer resets (the rest of it is dropped).
    void processRawEventData(QByteArrayView data);

private:
    struct MarkedFileSystem {
        dev_t device = 0;
        QByteArray path; // a folder on it, for marking again after the group is re-opened
    };

    bool openGroup();
    bool addMark(int groupFd, const QByteArray& path);
    // Marks the file system that holds path (under marksLock_); why not, when it can't be.
    std::optional<QString> markFileSystem(const QByteArray& path, dev_t device);
    // Marks the file systems newly mounted below watched roots and notes the mount points of
    // those mounted or unmounted since the last look (under marksLock_).
    void followMountsBelowRoots(const QList<MountEntry>& table, QList<QByteArray>& changed);
    void readerLoop();
    // Reads and queues until the kernel's queue is empty (under readLock_, so that buffers are
    // queued in the order they were read).
    void drainGroup();
    void processorLoop();
    // The read failed: a fresh group, every file system marked again, and a reset.
    void reopenGroup();
    void checkMounts();
    void dispatch(const FanotifyRecord& record);
    // The entry's path through each mount of its file system (empty where it can't be
    // reached); false when it is found through none.
    bool resolvePaths(const FanotifyFolderEntry& entry, QList<QByteArray>& paths);
    // Whether the marked file system is mounted nowhere any more.
    bool unmountedSinceMarked(std::uint64_t fsid);
    // A change on the file system couldn't be placed: noted for the end of the buffer.
    void noteNotPlaced(std::uint64_t fsid, int error);
    // Settles the busy folders (see BusyFolders::settle), then tells the sink of the file
    // systems with changes that couldn't be placed.
    void settleUnplaced(bool wait);
    void reportNotPlaced(std::uint64_t fsid);

    FsEventSink& sink_;
    BufferQueue queue_;
    HandleResolver resolver_;
    std::atomic<int> groupFd_{-1};
    int stopFd_ = -1;
    int mountsFd_ = -1;
    std::mutex readLock_;
    std::mutex barrierLock_;
    std::condition_variable barrierPassed_;
    std::uint64_t barriersAsked_ = 0;  // under readLock_
    std::uint64_t barriersPassed_ = 0; // under barrierLock_
    std::mutex marksLock_;
    QHash<std::uint64_t, MarkedFileSystem> marked_; // by fsid
    // Under marksLock_: the roots whose file systems were marked, the mounts below them by
    // mount id (their mount points), and those of them that can't be marked.
    QSet<QByteArray> watchedRoots_;
    QHash<unsigned long long, QByteArray> mountsBelowRoots_;
    QSet<unsigned long long> unwatchedMounts_;
    std::thread reader_;
    std::thread processor_;
    std::atomic<bool> stopping_{false};
    // Scratch space of the processing thread, reused for every event.
    QList<QByteArray> paths_;
    QList<QByteArray> newPaths_;
    QByteArray lastHandle_;
    QList<QByteArray> lastFolders_;
    QSet<std::uint64_t> notPlaced_; // the file systems of changes that couldn't be placed
    BusyFolders busy_;
};

} // namespace vorn::daemon
