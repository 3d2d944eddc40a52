/*
 * Turns the kernel's change records into paths and hands them to a sink. The reader thread polls
 * and copies filled buffers into queue_; the processing thread takes them off, parses them, looks
 * up the folders and calls the sink, so a slow lookup doesn't hold up the reads. Resets, mount
 * changes and barriers travel through the same queue and so keep their place among the events.
 * marksLock_ guards the marked file systems and followed mounts, which both threads and the
 * callers that mark roots use; where readLock_ is held too, it is taken first.
 */
#include "daemon/fsevents/FsEventReader.h"

#include "core/fs/RemoteFileSystems.h"
#include "core/util/Log.h"
#include "core/util/NameBytes.h"
#include "daemon/fsevents/MountDevices.h"

#include <QSet>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

// How long a run start waits for the events queued before it: a backlog of tens of thousands
// of events is handled well within it, and the engine asking waits twice as long.
constexpr int kBarrierWaitSeconds = 5;

// Busy folders are asked about again after each buffer, and waited for at a run start, when
// the reader has nothing queued, or when this many are put aside.
constexpr qsizetype kMostBusyFolders = 256;

// FAN_RENAME gives one record with both places, which dispatch pairs up. Without FAN_ONDIR the
// kernel would leave out the events about folders themselves, such as a folder created or deleted.
constexpr std::uint64_t kWatchedChanges =
    FAN_CREATE | FAN_DELETE | FAN_ATTRIB | FAN_RENAME | FAN_MODIFY | FAN_CLOSE_WRITE | FAN_ONDIR;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The members of f_fsid are not meant to be read by name, so its bytes are copied whole. The
// result is the key of marked_ and must equal the fsid that records carry, or no change would find
// its file system.
std::uint64_t fsidOf(const struct statfs& fs) {
    std::uint64_t fsid;
    static_assert(sizeof fsid == sizeof fs.f_fsid);
    std::memcpy(&fsid, &fs.f_fsid, sizeof fsid);
    return fsid;
}

} // namespace

FsEventReader::FsEventReader(FsEventSink& sink, Options options)
    : sink_(sink), queue_(options.maxQueuedBytes) {}

// The order matters. The eventfd wakes a reader that polls without a timeout; once it has ended it
// can queue no buffer behind the Stop notice that ends the processing thread. The descriptors are
// closed last, when neither thread can use them. After a failed start() no thread is joinable and
// the steps pass over them.
FsEventReader::~FsEventReader() {
    stopping_ = true;
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
    }
    if (reader_.joinable()) reader_.join();
    queue_.pushNotice(BufferQueue::Item::Kind::Stop);
    if (processor_.joinable()) processor_.join();
    if (groupFd_ >= 0) ::close(groupFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    if (mountsFd_ >= 0) ::close(mountsFd_);
}

bool FsEventReader::openGroup() {
    // FAN_NONBLOCK is what lets drainGroup read until EAGAIN and return; a blocking group would
    // hold it, and readLock_ with it, until the next change.
    const int fd =
        ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK,
                        O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fd < 0) {
        logMessage(QStringLiteral("File-system events are not available (%1): every root is "
                                  "scanned in full")
                       .arg(errnoText(errno)));
        return false;
    }
    groupFd_ = fd;
    return true;
}

bool FsEventReader::start() {
    if (!openGroup()) return false;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    mountsFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    reader_ = std::thread([this] { readerLoop(); });
    processor_ = std::thread([this] { processorLoop(); });
    return true;
}

// The path only names the file system: the mark covers all of it, also what lies outside that
// folder. Adding it again merges the same mask into the existing mark, so marking at every run
// start does no harm.
bool FsEventReader::addMark(int groupFd, const QByteArray& path) {
    return ::fanotify_mark(groupFd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kWatchedChanges, AT_FDCWD,
                           path.constData()) == 0;
}

FileSystemMark FsEventReader::markFileSystemOf(const QByteArray& rootPath) {
    FileSystemMark mark;
    struct stat st;
    if (::stat(rootPath.constData(), &st) != 0) {
        mark.reason = QStringLiteral("the root can't be examined: %1").arg(errnoText(errno));
        return mark;
    }
    mark.device = mountDeviceOf(rootPath, st.st_dev);
    std::lock_guard guard(marksLock_);
    if (std::optional<QString> whyNot = markFileSystem(rootPath, mark.device)) {
        mark.reason = *whyNot;
        return mark;
    }
    mark.trusted = true;
    // Only a root whose own file system could be marked gets here, so mounts below an untrusted
    // root are not followed on its account. The insert comes before followMountsBelowRoots, which
    // then takes in this root's mounts too and brings unwatchedMounts_ up to date for the loop
    // after it. On a root's first call, each mount below it that wasn't followed yet counts as
    // changed.
    watchedRoots_.insert(rootPath);
    const QList<MountEntry> table = mountTable();
    followMountsBelowRoots(table, mark.changedMounts);
    for (const MountEntry& below : mountsBelow(table, rootPath))
        if (unwatchedMounts_.contains(below.id)) mark.unwatchedBelow.append(below.mountPoint);
    return mark;
}

std::optional<QString> FsEventReader::markFileSystem(const QByteArray& path, dev_t device) {
    struct statfs fs;
    if (::statfs(path.constData(), &fs) != 0)
        return QStringLiteral("the file system can't be examined: %1").arg(errnoText(errno));
    if (vorn::fs::isChangedElsewhere(fs.f_type))
        return QStringLiteral("a network or FUSE file system can change elsewhere");
    const int groupFd = groupFd_;
    if (groupFd < 0) return QStringLiteral("file-system events are not available");
    // The kernel mark comes first, then the resolver's entry, then marked_. A failure on the way
    // returns before marked_ is touched, so reopenGroup marks again only file systems that were
    // fully set up.
    if (!addMark(groupFd, path)) {
        // EXDEV: a btrfs subvolume, whose events can't be told from its parent's.
        return QStringLiteral("the file system can't be watched: %1").arg(errnoText(errno));
    }
    const std::uint64_t fsid = fsidOf(fs);
    // Unmounted meanwhile: no change on it could be placed.
    if (!resolver_.addFileSystem(fsid, path))
        return QStringLiteral("the file system's mount can't be found");
    marked_.insert(fsid, {device, path});
    return std::nullopt;
}

void FsEventReader::followMountsBelowRoots(const QList<MountEntry>& table,
                                           QList<QByteArray>& changed) {
    // The mounts seen now are compared by mount id with those of the last look. An example: mount
    // 31 at /data/usb was replaced by mount 40 at the same place. 40 is new, so it is marked and
    // /data/usb appended; 31 is missing, so /data/usb is appended once more. Comparing mount
    // points alone would miss the exchange.
    QHash<unsigned long long, QByteArray> now;
    for (const QByteArray& root : std::as_const(watchedRoots_)) {
        for (const MountEntry& below : mountsBelow(table, root)) {
            // Nested roots see the same mount: with /a and /a/b watched, one at /a/b/c turns up
            // twice and is handled once.
            if (now.contains(below.id)) continue;
            now.insert(below.id, below.mountPoint);
            // A mount already known is not marked again, so one that was refused stays in
            // unwatchedMounts_ until it is unmounted.
            if (mountsBelowRoots_.contains(below.id)) continue;
            if (std::optional<QString> whyNot = markFileSystem(below.mountPoint, below.device)) {
                logMessage(QStringLiteral("Changes below %1 can't be watched (%2): it is scanned "
                                          "in full")
                               .arg(nameBytesToText(below.mountPoint), *whyNot));
                unwatchedMounts_.insert(below.id);
            }
            changed.append(below.mountPoint);
        }
    }
    for (auto it = mountsBelowRoots_.cbegin(); it != mountsBelowRoots_.cend(); ++it) {
        if (now.contains(it.key())) continue;
        changed.append(it.value());
        unwatchedMounts_.remove(it.key());
    }
    mountsBelowRoots_ = std::move(now);
}

void FsEventReader::readerLoop() {
    while (!stopping_) {
        pollfd fds[3] = {{groupFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {mountsFd_, POLLPRI, 0}};
        // Without a mount table descriptor only the first two entries are polled; mount changes
        // are then noticed at the barriers and when a root is marked.
        if (::poll(fds, mountsFd_ >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            reopenGroup();
            continue;
        }
        if (fds[1].revents) break;
        // The kernel flags a changed mount table with POLLPRI and POLLERR. It is only queued here:
        // checkMounts calls the sink, which is the processing thread's work.
        if (mountsFd_ >= 0 && fds[2].revents & (POLLPRI | POLLERR))
            queue_.pushNotice(BufferQueue::Item::Kind::MountsChanged);
        // The error flags lead to a read as well, since its failure is what makes drainGroup open
        // a fresh group.
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) continue;
        std::lock_guard guard(readLock_);
        drainGroup();
    }
}

void FsEventReader::drainGroup() {
    // The kernel's queue is emptied as fast as the reads allow.
    for (;;) {
        QByteArray buffer = queue_.takeFreeBuffer();
        const ssize_t count = ::read(groupFd_, buffer.data(), buffer.size());
        if (count > 0) {
            // A read returns whole records but seldom fills the buffer; cut to the bytes read, it
            // gives the parser no leftovers of an earlier use.
            buffer.resize(count);
            queue_.pushFilled(std::move(buffer));
            continue;
        }
        queue_.releaseBuffer(std::move(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return;
        // End of file or an error other than EINTR and EAGAIN: the group can't be relied on any
        // more.
        reopenGroup();
        return;
    }
}

// The caller's thread drains the group itself instead of waiting for the reader to wake. Reading
// and queuing under one lock keeps the two threads' buffers in order and puts the barrier behind
// all of them.
bool FsEventReader::awaitQueuedEvents() {
    if (groupFd_ < 0) return false;
    std::uint64_t barrier;
    {
        // What the kernel holds now is read and queued ahead of the barrier. A queue that
        // overflows meanwhile queues its reset ahead of it too.
        std::lock_guard guard(readLock_);
        drainGroup();
        barrier = ++barriersAsked_;
        queue_.pushBarrier(barrier);
    }
    std::unique_lock guard(barrierLock_);
    // The test is "at least", as a later barrier may have passed by the time this thread wakes:
    // with 4 and 5 asked for, 5 passing releases both callers. False after the time limit.
    return barrierPassed_.wait_for(guard, std::chrono::seconds(kBarrierWaitSeconds),
                                   [&] { return barriersPassed_ >= barrier; });
}

// marksLock_ is held throughout, so no root can be marked on the group being closed and marked_
// can't change while it is walked. The reset is queued only after the marks are back: changes made
// while no group was watching then lie before it and are covered by it.
void FsEventReader::reopenGroup() {
    logMessage(QStringLiteral("Reading file-system events failed (%1): resetting Stillpass state")
                   .arg(errnoText(errno)));
    std::lock_guard guard(marksLock_);
    const int old = groupFd_.exchange(-1);
    if (old >= 0) ::close(old);
    if (openGroup())
        for (const MarkedFileSystem& fs : std::as_const(marked_))
            addMark(groupFd_, fs.path);
    queue_.pushNotice(BufferQueue::Item::Kind::EventsLost);
    if (groupFd_ < 0) ::usleep(100'000); // don't spin while the kernel refuses
}

void FsEventReader::processorLoop() {
    for (;;) {
        BufferQueue::Item item = queue_.takeNext();
        switch (item.kind) {
        case BufferQueue::Item::Kind::Stop:
            return;
        case BufferQueue::Item::Kind::EventsLost:
            logMessage(QStringLiteral("*** OS DROPPED EVENTS! *** -- vornd has to reset Stillpass "
                                      "state for safety"));
            sink_.safetyReset(QStringLiteral("events were dropped"));
            // Every root starts over, so folders still waiting for a path have nothing left to
            // tell.
            busy_.clear();
            break;
        case BufferQueue::Item::Kind::MountsChanged:
            checkMounts();
            break;
        case BufferQueue::Item::Kind::Barrier: {
            // Changes put aside came before the barrier and must reach the sink before its waiter
            // is released, so the busy folders are waited for here.
            settleUnplaced(true);
            // A mount made before the barrier was asked for counts as a change before it.
            checkMounts();
            std::lock_guard guard(barrierLock_);
            barriersPassed_ = std::max(barriersPassed_, item.barrier);
            barrierPassed_.notify_all();
            break;
        }
        case BufferQueue::Item::Kind::Events:
            processRawEventData(item.buffer);
            queue_.releaseBuffer(std::move(item.buffer));
            // With nothing else queued, waiting delays no other event, and without it the last
            // busy folders would stay unreported until another buffer or a barrier came.
            if (busy_.size() && !queue_.hasQueued()) settleUnplaced(true);
            break;
        }
    }
}

// What changed is collected under marksLock_ and told to the sink after it is released: the mutex
// isn't recursive, and a sink that marked a root from its callback would deadlock.
void FsEventReader::checkMounts() {
    const QList<MountEntry> table = mountTable();
    const QSet<dev_t> mounted = mountedDevices(table);
    QList<dev_t> gone;
    QList<QByteArray> changed;
    {
        std::lock_guard guard(marksLock_);
        for (auto it = marked_.begin(); it != marked_.end();) {
            // A file system stays marked as long as it is mounted anywhere, not just where it was
            // when marked.
            if (mounted.contains(it->device)) {
                ++it;
                continue;
            }
            // The kernel drops the mark with the file system.
            gone.append(it->device);
            resolver_.removeFileSystem(it.key());
            it = marked_.erase(it);
        }
        // Runs after the unmounted ones are removed. A volume mounted again with the same fsid but
        // another device number would otherwise overwrite its old entry in marked_, and the old
        // device would never be reported gone.
        followMountsBelowRoots(table, changed);
    }
    // What is below a mount point changed as a whole: the next run lists it in full.
    for (const QByteArray& mountPoint : std::as_const(changed))
        sink_.handleEvent(changedBelowMountPoint(mountPoint));
    for (dev_t device : gone)
        sink_.fileSystemGone(device);
}

void FsEventReader::processRawEventData(QByteArrayView data) {
    // A folder can be renamed between two buffers, so the paths remembered for the last handle are
    // not carried over.
    notPlaced_.clear();
    lastHandle_.clear();
    const Status parsed =
        forEachFanotifyRecord(data, [this](const FanotifyRecord& record) { dispatch(record); });
    // The mount folders opened for the lookups are shared by the whole buffer and closed after it;
    // held longer, they would keep a volume from being unmounted.
    resolver_.releaseOpenFolders();
    if (!parsed.ok()) {
        logMessage(QStringLiteral("*** Exception thrown when processing events! *** -- vornd has "
                                  "to reset Stillpass state for safety"));
        logMessage(QStringLiteral("Exception: %1").arg(parsed.error().toString()));
        sink_.safetyReset(parsed.error().description());
        busy_.clear();
        return;
    }
    settleUnplaced(busy_.size() >= kMostBusyFolders);
}

void FsEventReader::noteNotPlaced(std::uint64_t fsid, int error) {
    // Changed just before its file system was unmounted: its roots start over when the mounts
    // are looked at, next in the queue, and no other root is concerned.
    if (unmountedSinceMarked(fsid)) return;
    logMessage(QStringLiteral("Couldn't find a changed folder: %1").arg(errnoText(error)));
    // A set, so that a thousand lost changes on one file system lead to one report when they are
    // settled.
    notPlaced_.insert(fsid);
}

// Both sources of unplaced changes meet here: those dispatch noted and those busy_ gives up on
// through the callback. The set is emptied after the reports, so none is repeated by the next
// call.
void FsEventReader::settleUnplaced(bool wait) {
    busy_.settle(resolver_, wait, [this](std::uint64_t fsid, int error) {
        noteNotPlaced(fsid, error);
    });
    for (std::uint64_t fsid : std::as_const(notPlaced_))
        reportNotPlaced(fsid);
    notPlaced_.clear();
}

void FsEventReader::reportNotPlaced(std::uint64_t fsid) {
    std::optional<dev_t> device;
    {
        std::lock_guard guard(marksLock_);
        if (const auto marked = marked_.constFind(fsid); marked != marked_.constEnd())
            device = marked->device;
    }
    // With the fsid no longer marked, nothing tells which roots are concerned, so all of them
    // reset.
    if (!device) {
        sink_.safetyReset(QStringLiteral("a changed folder couldn't be found"));
        return;
    }
    // The folder may lie anywhere on that file system: below each of its mount points.
    for (const MountEntry& mount : mountTable())
        if (mount.device == *device) sink_.handleEvent(changedBelowMountPoint(mount.mountPoint));
    sink_.changeNotPlaced(*device);
}

// On success paths holds one entry per mount known to the resolver, in its order, empty where the
// folder can't be seen. dispatch relies on this to match the two ends of a rename by index. On
// failure paths is left empty.
bool FsEventReader::resolvePaths(const FanotifyFolderEntry& entry, QList<QByteArray>& paths) {
    paths.clear();
    if (!entry.present) return false;
    // Runs of events in one folder are common (a folder being filled): its paths are looked
    // up once per run within a buffer.
    if (entry.handle != QByteArrayView(lastHandle_)) {
        // Forgotten before the lookup: if it fails, lastFolders_ may be half filled, and the next
        // event with this handle must not take it for a result.
        lastHandle_.clear();
        FanotifyFolderEntry folder = entry;
        folder.name = QByteArrayView(".");
        switch (resolver_.resolve(folder, lastFolders_)) {
        case HandleResolver::Outcome::Resolved:
            break;
        case HandleResolver::Outcome::Gone:
        case HandleResolver::Outcome::Unknown:
            return false;
        case HandleResolver::Outcome::Failed:
            // errno is still the one resolve left; a call in between could replace it.
            noteNotPlaced(entry.fsid, errno);
            return false;
        case HandleResolver::Outcome::Busy:
            busy_.add(entry.fsid, entry.handle);
            return false;
        }
        lastHandle_ = entry.handle.toByteArray();
    }
    for (const QByteArray& folder : std::as_const(lastFolders_)) {
        QByteArray& path = paths.emplace_back(folder);
        // An empty entry stays empty, since adding the name would make a relative path of it.
        // "/data" and "x" give "/data/x"; "/" and "etc" give "/etc", without a second slash.
        if (folder.isEmpty() || entry.name == QByteArrayView(".")) continue;
        if (path.size() > 1) path.append('/');
        path.append(entry.name.data(), entry.name.size());
    }
    return true;
}

bool FsEventReader::unmountedSinceMarked(std::uint64_t fsid) {
    dev_t device = 0;
    {
        std::lock_guard guard(marksLock_);
        const auto marked = marked_.constFind(fsid);
        // An fsid that isn't marked counts as not unmounted, so its change is still noted and ends
        // in a full reset.
        if (marked == marked_.constEnd()) return false;
        device = marked->device;
    }
    return !mountedDevices(mountTable()).contains(device);
}

void FsEventReader::dispatch(const FanotifyRecord& record) {
    FsEvent event;
    event.pid = record.pid;
    // An overflow record names no folder, so it is handled before any lookup.
    if (record.mask & FAN_Q_OVERFLOW) {
        event.type = FsEventType::Dropped;
        sink_.handleEvent(event);
        return;
    }
    if (record.mask & FAN_RENAME) {
        // The results are not tested: a failed lookup leaves its list empty, and value(i) gives an
        // empty path beyond a list's end.
        resolvePaths(record.entry, paths_);
        resolvePaths(record.newEntry, newPaths_);
        // Both places as seen through each mount: a root reached through one sees both ends.
        for (qsizetype i = 0; i < std::max(paths_.size(), newPaths_.size()); ++i) {
            const QByteArray from = paths_.value(i);
            const QByteArray to = newPaths_.value(i);
            // An example: a volume at /a, its folder /a/sub also bound at /b, and a rename of /a/x
            // to /a/sub/x. The first mount gives both ends: Renamed. The second has no old place
            // and /b/x as the new one: Modified. The other way round it would be Deleted.
            if (from.isEmpty() && to.isEmpty()) continue;
            nameBytesToText(from.isEmpty() ? to : from, event.path);
            if (!from.isEmpty() && !to.isEmpty()) {
                event.type = FsEventType::Renamed;
                nameBytesToText(to, event.secondPath);
            } else {
                event.type = from.isEmpty() ? FsEventType::Modified : FsEventType::Deleted;
                event.secondPath.clear();
            }
            sink_.handleEvent(event);
        }
        return;
    }
    if (!resolvePaths(record.entry, paths_)) return;
    for (const QByteArray& path : std::as_const(paths_)) {
        if (path.isEmpty()) continue;
        nameBytesToText(path, event.path);
        // One record can carry several merged changes, each becoming an event of its own:
        // FAN_CREATE with FAN_CLOSE_WRITE gives Created, then Modified. Deleted goes last, so that
        // the sink is left with the file's final state.
        const bool created = record.mask & FAN_CREATE;
        const bool deleted = record.mask & FAN_DELETE;
        if (created && deleted) {
            // Merged by the kernel, so their order is unknown: what is there now decides, and
            // something that may have existed before is never called new.
            struct stat st;
            // lstat, so that a symbolic link whose target is missing still counts as existing.
            const bool exists = ::lstat(path.constData(), &st) == 0;
            event.type = exists ? FsEventType::Modified : FsEventType::Deleted;
            sink_.handleEvent(event);
            continue;
        }
        if (created) {
            event.type =
                record.mask & FAN_ONDIR ? FsEventType::FolderCreated : FsEventType::Created;
            sink_.handleEvent(event);
        }
        if (record.mask & FAN_ATTRIB) {
            event.type = FsEventType::StatusChanged;
            sink_.handleEvent(event);
        }
        if (record.mask & (FAN_MODIFY | FAN_CLOSE_WRITE)) {
            event.type = FsEventType::Modified;
            sink_.handleEvent(event);
        }
        if (deleted) {
            event.type = FsEventType::Deleted;
            sink_.handleEvent(event);
        }
    }
}

} // namespace vorn::daemon
