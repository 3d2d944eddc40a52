#include "engine/copier/CopyDestination.h"

#include "core/fs/RemoteFileSystems.h"
#include "core/util/PathComponents.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/PathText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vorn::copier {

namespace {
const QString kFolderLoc = QStringLiteral("D303A24D-CD32-4DDD-960B-1671E17CC6FF");

// The process's umask, read without setting it (setting it, even for a moment, would change
// the files other threads make meanwhile). None when the kernel doesn't tell.
std::optional<uint32_t> readUmask() {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return std::nullopt;
    std::optional<uint32_t> found;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            found = value & 0777;
            break;
        }
    }
    std::fclose(status);
    return found;
}

// The devices whose file systems refused files made without a name, for the process: a
// tree of small files there pays for the question once, whichever folder asks.
class UnnamedFileRefusals {
public:
    static UnnamedFileRefusals& shared() {
        static UnnamedFileRefusals refusals;
        return refusals;
    }
    bool any() const { return count_.load(std::memory_order_acquire) > 0; }
    bool refused(dev_t device) {
        std::lock_guard lock(mutex_);
        return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
    }
    void note(dev_t device) {
        std::lock_guard lock(mutex_);
        if (std::find(devices_.begin(), devices_.end(), device) != devices_.end()) return;
        if (devices_.size() >= kMaxRemembered) devices_.clear();
        devices_.push_back(device);
        count_.store(devices_.size(), std::memory_order_release);
    }

private:
    static constexpr size_t kMaxRemembered = 64;
    std::mutex mutex_;
    std::vector<dev_t> devices_;
    std::atomic<size_t> count_{0};
};

// Read once: the engine never changes its umask.
const std::optional<uint32_t>& processUmask() {
    static const std::optional<uint32_t> umask = readUmask();
    return umask;
}
} // namespace

CopyDestination::CopyDestination(UniqueFd owned, int fd, std::string path, Use use)
    : CopyDestination(std::move(owned), fd, std::move(path), use, geteuid()) {}

CopyDestination::CopyDestination(UniqueFd owned, int fd, std::string path, Use use, uid_t user)
    : owned_(std::move(owned)), fd_(fd), path_(vorn::withoutTrailingSlashes(path)), use_(use),
      user_(user) {}

Result<CopyDestination> CopyDestination::open(const std::string& path, Use use) {
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return errno == ENOTDIR ? copierError(kNotAFolderErr, kFolderLoc, path)
                                : copierErrno(errno, kFolderLoc, path);
    const int fd = folder.get();
    return CopyDestination(std::move(folder), fd, path, use);
}

CopyDestination CopyDestination::borrowing(int folderFd, std::string path, Use use) {
    return CopyDestination(UniqueFd(), folderFd, std::move(path), use);
}

std::string CopyDestination::pathOf(std::string_view name) const {
    return pathInFolder(path_, name);
}

CopyDestination CopyDestination::twin() {
    if (use_ == Use::Many) (void)learnFacts();
    (void)refusesUnnamedFiles();
    // A twin per copy: the process's user is taken over rather than asked again.
    CopyDestination other(UniqueFd(), fd_, path_, use_, user_);
    other.facts_ = facts_;
    other.device_ = device_;
    other.newFileUid_ = newFileUid_;
    other.newFileGid_ = newFileGid_;
    other.umask_ = umask_;
    other.unnamedFilesRefused_ = unnamedFilesRefused_;
    return other;
}

dev_t CopyDestination::learnDevice() {
    if (device_ != 0) return device_;
    struct stat st;
    if (fstat(fd_, &st) == 0) device_ = st.st_dev;
    return device_;
}

bool CopyDestination::refusesUnnamedFiles() {
    if (unnamedFilesRefused_) return true;
    // Where nothing refused yet, the folder is not asked for its device.
    UnnamedFileRefusals& refusals = UnnamedFileRefusals::shared();
    if (!refusals.any()) return false;
    const dev_t device = learnDevice();
    unnamedFilesRefused_ = device != 0 && refusals.refused(device);
    return unnamedFilesRefused_;
}

void CopyDestination::noteUnnamedFilesRefused() {
    unnamedFilesRefused_ = true;
    if (const dev_t device = learnDevice(); device != 0) UnnamedFileRefusals::shared().note(device);
}

bool CopyDestination::learnFacts() {
    if (facts_ != Facts::Unknown) return facts_ == Facts::Predictable;
    facts_ = Facts::Unpredictable;
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    device_ = st.st_dev;
    // A server or a FUSE mount may give new files another owner than this process (root
    // squashed, an owner forced by the mount): there the new file is asked.
    struct statfs volume;
    if (fstatfs(fd_, &volume) != 0 || fs::isChangedElsewhere(volume.f_type)) return false;
    // A list handed down replaces the umask and gives each new file a list of its own.
    if (fgetxattr(fd_, "system.posix_acl_default", nullptr, 0) >= 0 ||
        (errno != ENODATA && errno != ENOTSUP))
        return false;
    const std::optional<uint32_t>& umask = processUmask();
    if (!umask) return false;
    // A file system mounted to hand down folders' groups does so without the set-gid bit, so
    // a new file's group is sure only where both ways give the same one.
    if (!(st.st_mode & S_ISGID) && st.st_gid != getegid()) return false;
    umask_ = *umask;
    newFileUid_ = user_;
    newFileGid_ = st.st_gid;
    facts_ = Facts::Predictable;
    return true;
}

std::optional<fs::ItemAttributes::NewFileState> CopyDestination::newFileState(uint32_t createMode) {
    if (use_ == Use::Once || !learnFacts()) return std::nullopt;
    return fs::ItemAttributes::NewFileState{newFileUid_, newFileGid_,
                                            S_IFREG | (createMode & 07777 & ~umask_)};
}

} // namespace vorn::copier
