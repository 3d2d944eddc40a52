/*
 * Sums the sizes of a folder's entries by a recursive walk over open descriptors, and can run that
 * walk on a thread of its own. The calculation object and its thread share two atomic flags
 * through a shared pointer, so either may end first. A stop request is seen by the walk at its
 * next check and looked at again before the total is handed over.
 */
#include "logs/inspector/FolderSize.h"

#include "app/base/DetachedWork.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::logs {

namespace {

// Stands for the starting folder alone; a folder below it adds the size its own entry reports.
constexpr std::int64_t kFolderOwnSize = 8;

// One object serves the whole recursion, so the total and the check counter run on from folder to
// folder. The stop function is held by reference and must outlive the walk.
struct Walk {
    dev_t device = 0;
    const std::function<bool()>& stopped;
    int sinceCheck = 0;
    std::int64_t total = kFolderOwnSize;

    // False once stopped.
    bool counted() {
        // With an interval of 100, entries 1 to 99 pass without a look; the 100th sets the counter
        // back to 0 and asks.
        if (++sinceCheck < kFolderSizeCheckInterval) return true;
        sinceCheck = 0;
        return !stopped();
    }

    // Adds what lies in the open folder; takes the descriptor. False once stopped.
    bool addContents(int folder) {
        // On success the stream owns the descriptor and closes it with closedir(); on failure it
        // must be closed by hand.
        DIR* dir = ::fdopendir(folder);
        if (!dir) {
            ::close(folder);
            // A folder that can't be listed adds nothing further, and the walk goes on.
            return true;
        }
        bool going = true;
        while (going) {
            const dirent* entry = ::readdir(dir);
            if (!entry) break;
            const char* name = entry->d_name;
            // Skips "." and "..", which would lead the walk back into itself or upwards; a hidden
            // name such as ".config" still counts.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct stat st {};
            // An entry may vanish between being listed and being looked at; it is then left out.
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A file system mounted inside is another volume's business.
            if (st.st_dev != device) continue;
            if (!counted()) {
                going = false;
                break;
            }
            total += std::int64_t(st.st_size);
            if (!S_ISDIR(st.st_mode)) continue;
            // Opened relative to its parent and without following links, so a folder replaced by a
            // link in the meantime isn't entered. The descriptor passes to the nested call.
            const int child = ::openat(::dirfd(dir), name,
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) going = addContents(child);
        }
        ::closedir(dir);
        // A stop travels up as false through each level, and each closes its own folder on the
        // way.
        return going;
    }
};

// The slash matters: "/proc/1" matches, "/process" doesn't.
bool isKernelFolder(const QString& path) {
    for (const char* kernel : {"/proc", "/sys"}) {
        const QString top = QString::fromLatin1(kernel);
        if (path == top || path.startsWith(top + QLatin1Char('/'))) return true;
    }
    return false;
}

} // namespace

std::optional<std::int64_t> folderSize(const QString& path, const std::function<bool()>& stopped) {
    if (isKernelFolder(path)) return std::nullopt;
    const int folder = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(folder, &st) != 0) {
        ::close(folder);
        return std::nullopt;
    }
    Walk walk{st.st_dev, stopped};
    // A stopped walk has only part of the sum, which is dropped.
    if (!walk.addContents(folder)) return std::nullopt;
    return walk.total;
}

FolderSizeCalculation::FolderSizeCalculation(const QString& path, QObject* receiver,
                                             std::function<void(std::int64_t)> done)
    : shared_(std::make_shared<Shared>()) {
    // Both functions capture the shared flags and not this object, which may be destroyed while
    // the thread still walks.
    app::runDetached<std::optional<std::int64_t>>(
        receiver,
        [shared = shared_, path] {
            const std::optional<std::int64_t> total =
                folderSize(path, [&shared] { return shared->stopped.load(); });
            shared->running = false;
            return total;
        },
        [shared = shared_, done = std::move(done)](std::optional<std::int64_t> total) {
            // Looked at again because a stop may come after the walk has ended but before the
            // result arrives.
            if (total && !shared->stopped) done(*total);
        });
}

FolderSizeCalculation::~FolderSizeCalculation() {
    stop();
}

// Sets the flag and returns without waiting for the thread.
void FolderSizeCalculation::stop() {
    shared_->stopped = true;
}

bool FolderSizeCalculation::isRunning() const {
    return shared_->running;
}

} // namespace vorn::logs
