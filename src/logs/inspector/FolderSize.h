#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn::logs {

// How many entries go by between two looks at whether the sum is still wanted.
inline constexpr int kFolderSizeCheckInterval = 100;

// The size of a folder and everything in it: 8 bytes for the folder, plus the size of every
// entry below it as the entry itself is (links are counted, never followed). The walk stays on
// the folder's own file system, so a mount point inside is left out, and never enters /proc or
// /sys. It asks `stopped` every kFolderSizeCheckInterval entries and gives up (nothing) once
// told to. Nothing too when the folder can't be read at all.
std::optional<std::int64_t> folderSize(const QString& path, const std::function<bool()>& stopped);

// Sums a folder on a thread of its own and hands the total to the main thread through a
// queued call; the receiver hears nothing once the sum is stopped, or once the receiver is gone.
// Stopping is the only thing the two threads share.
class FolderSizeCalculation {
public:
    FolderSizeCalculation(const QString& path, QObject* receiver,
                          std::function<void(std::int64_t)> done);
    // Stops the thread at its next look (the thread runs to that point on its own).
    ~FolderSizeCalculation();
    void stop();
    // Whether the thread is still walking the folder.
    bool isRunning() const;

private:
    struct Shared {
        std::atomic<bool> stopped{false};
        std::atomic<bool> running{true};
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace vorn::logs
