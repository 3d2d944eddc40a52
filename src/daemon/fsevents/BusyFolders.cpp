/*
 * Keeps a set of folders by file system and handle, and asks the resolver about them again in
 * passes. Each pass drops the folders that got an answer, reporting those whose changes are lost,
 * and keeps the busy ones for the next pass or the next call.
 */
#include "daemon/fsevents/BusyFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace vorn::daemon {

namespace {

constexpr qsizetype kFsidBytes = sizeof(std::uint64_t);

} // namespace

void BusyFolders::add(std::uint64_t fsid, QByteArrayView handle) {
    // The file system's id is part of the key because a handle identifies a folder only within its
    // file system. Adding the same folder again leaves one entry.
    QByteArray key(reinterpret_cast<const char*>(&fsid), kFsidBytes);
    key.append(handle);
    folders_.insert(key, fsid);
}

void BusyFolders::settle(HandleResolver& resolver, bool wait,
                         const std::function<void(std::uint64_t fsid, int error)>& notPlaced) {
    constexpr int kRetries = 16;
    constexpr std::chrono::microseconds kLongestPause{100'000};
    std::chrono::microseconds pause{100};
    QList<QByteArray> paths;
    for (int retry = 0; !folders_.isEmpty(); ++retry) {
        for (auto it = folders_.begin(); it != folders_.end();) {
            FanotifyFolderEntry folder;
            folder.fsid = it.value();
            folder.handle = QByteArrayView(it.key()).sliced(kFsidBytes);
            folder.name = QByteArrayView(".");
            folder.present = true;
            const HandleResolver::Outcome outcome = resolver.resolve(folder, paths);
            // Read at once, before a callback or another call can change errno.
            const int error = errno;
            if (outcome == HandleResolver::Outcome::Busy) {
                ++it;
                continue;
            }
            // Found after all: memory was short, and its changes were put aside.
            if (outcome == HandleResolver::Outcome::Resolved) notPlaced(folder.fsid, ENOMEM);
            if (outcome == HandleResolver::Outcome::Failed) notPlaced(folder.fsid, error);
            it = folders_.erase(it);
        }
        resolver.releaseOpenFolders();
        if (!wait || folders_.isEmpty()) return;
        // 17 passes have 16 pauses between them: ten from 0.1 to 51.2 ms make 102.3 ms, and six of
        // 100 ms bring the sum to 702.3 ms.
        if (retry == kRetries) {
            for (auto it = folders_.cbegin(); it != folders_.cend(); ++it)
                notPlaced(it.value(), ENOMEM);
            folders_.clear();
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
}

} // namespace vorn::daemon
