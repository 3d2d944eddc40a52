#include "engine/copier/ForkData.h"

#include "core/fs/XattrIO.h"
#include "core/fs/XattrNames.h"
#include "core/util/FileDescriptorIO.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/CopyBuffers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace vorn::copier {

namespace {
const QString kReadLoc = QStringLiteral("45546063-4260-4F9E-B512-4C6AE3CBA861");
const QString kWriteLoc = QStringLiteral("7E2C1C0D-F311-462F-AE62-0F77BB964FB5");
const QString kShortSourceLoc = QStringLiteral("903ABC56-B5DC-4B71-944F-A5236DE10E86");
const QString kBufferLoc = QStringLiteral("4ACE6E97-BD38-4B63-AABB-E6B66D3453C6");
const QString kCipherBufferLoc = QStringLiteral("8D670B64-0129-49A6-A6D0-D7D1ED5ADFD0");
const QString kKernelCopyLoc = QStringLiteral("593349F2-4331-4A30-B862-D3253F73C183");
const QString kForkReadLoc = QStringLiteral("33D8F619-18E1-4C4A-82DF-6B45FA52CF57");
const QString kForkWriteLoc = QStringLiteral("E89C42B2-C6C6-4F27-8516-CA0C6D1E9E5F");

// The largest request of one in-kernel copy call.
constexpr size_t kKernelCopyRequest = size_t(1) << 30;

Error shortSource(std::string_view reportPath) {
    return copierError(kEndOfFileErr, kShortSourceLoc, reportPath);
}

// Fills `size` bytes or reports the source's end (a file that shrank while it was copied).
Status readFully(int fd, char* buffer, size_t size, std::string_view reportPath) {
    const ReadAmount amount = readAll(fd, buffer, size);
    if (amount.error != 0) return copierErrno(amount.error, kReadLoc, reportPath);
    if (amount.size < size) return shortSource(reportPath);
    return {};
}

Status writeFully(int fd, const char* buffer, size_t size, std::string_view reportPath) {
    if (const int failure = writeAll(fd, buffer, size); failure != 0)
        return copierErrno(failure, kWriteLoc, reportPath);
    return {};
}

// The in-kernel copy is refused between some file systems and by some of them altogether;
// the buffer then carries on from where it stopped.
bool kernelCopyRefused(int code) {
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP ||
           code == ENOTSUP || code == EBADF || code == EPERM || code == ETXTBSY;
}
// Sharing extents is refused by whole file systems (all of ext4, for one) and between any two
// mounts. Each refusal is remembered for the process, so a tree of small files on such a file
// system pays for the question once.
class CloneRefusals {
public:
    static CloneRefusals& shared() {
        static CloneRefusals refusals;
        return refusals;
    }

    bool refused(CopyDevices devices) {
        if (devices.source == 0) return false;
        std::lock_guard lock(mutex_);
        for (const CopyDevices& r : refused_)
            if (r.source == devices.source &&
                (r.destination == 0 || r.destination == devices.destination))
                return true;
        return false;
    }

    // A file system that can't share extents at all refuses from every destination; another
    // mount refuses only between the two.
    void note(CopyDevices devices, int code) {
        if (devices.source == 0) return;
        const bool wholeFileSystem = code == EOPNOTSUPP || code == ENOTTY || code == ENOSYS;
        if (!wholeFileSystem && (code != EXDEV || devices.destination == 0)) return;
        std::lock_guard lock(mutex_);
        if (refused_.size() >= kMaxRemembered) refused_.clear();
        refused_.push_back(CopyDevices{devices.source, wholeFileSystem ? 0 : devices.destination});
    }

private:
    static constexpr size_t kMaxRemembered = 64;
    std::mutex mutex_;
    std::vector<CopyDevices> refused_;
};

bool shareExtents(int source, int destination, CopyDevices devices) {
    CloneRefusals& refusals = CloneRefusals::shared();
    if (refusals.refused(devices)) return false;
    if (ioctl(destination, FICLONE, source) == 0) return true;
    refusals.note(devices, errno);
    return false;
}
} // namespace

void preallocate(int fd, uint64_t size) {
    // A file that moves in one chunk gains nothing from a reservation, and small files pay for
    // it: the reserved extents must be converted as they are written.
    if (size <= CopyBuffers::kChunkSize) return;
    while (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno == EINTR) {
    }
}

Status copyPlainData(int source, int destination, uint64_t size, std::string_view reportPath,
                     CopyDevices devices) {
    if (size == 0) return {};
    if (shareExtents(source, destination, devices)) return {};
    preallocate(destination, size);
    uint64_t remaining = size;
    bool inKernel = true;
    char* buffer = nullptr;
    while (remaining > 0) {
        if (inKernel) {
            const size_t request = size_t(std::min<uint64_t>(remaining, kKernelCopyRequest));
            const ssize_t n = copy_file_range(source, nullptr, destination, nullptr, request, 0);
            if (n > 0)
                remaining -= uint64_t(n);
            else if (n == 0)
                return shortSource(reportPath);
            else if (kernelCopyRefused(errno))
                inKernel = false;
            else if (errno != EINTR)
                return copierErrno(errno, kKernelCopyLoc, reportPath);
            continue;
        }
        if (!buffer && !(buffer = CopyBuffers::chunk()))
            return copierError(kMemFullErr, kBufferLoc);
        const size_t chunk = size_t(std::min<uint64_t>(remaining, CopyBuffers::kChunkSize));
        if (Status s = readFully(source, buffer, chunk, reportPath); !s) return s;
        if (Status s = writeFully(destination, buffer, chunk, reportPath); !s) return s;
        remaining -= chunk;
    }
    return {};
}

Status copyCryptedData(int source, int destination, uint64_t size, CipherDirection direction,
                       std::string_view password, std::string_view reportPath) {
    if (size == 0) return {};
    char* input = CopyBuffers::chunk();
    char* output = CopyBuffers::cipherOutput();
    if (!input || !output) return copierError(kMemFullErr, kCipherBufferLoc);
    Result<ForkCipher> cipher = ForkCipher::start(password, direction);
    if (!cipher) return cipher.error();
    preallocate(destination, direction == CipherDirection::Encrypt ? encryptedSize(size) : size);
    uint64_t remaining = size;
    while (remaining > 0) {
        const bool last = remaining <= CopyBuffers::kChunkSize;
        const size_t chunk = last ? size_t(remaining) : CopyBuffers::kChunkSize;
        if (Status s = readFully(source, input, chunk, reportPath); !s) return s;
        Result<size_t> produced = cipher->process(input, chunk, last, output);
        if (!produced) return produced.error();
        if (Status s = writeFully(destination, output, *produced, reportPath); !s) return s;
        remaining -= chunk;
    }
    return {};
}

Status copyResourceFork(int source, int destination, std::string_view reportPath) {
    fs::ByteBuffer& value = fs::ByteBuffer::forValues();
    const char* name = fs::xattrName::kResourceFork.data();
    const ssize_t n = fs::xattrio::readValue(fs::FsObject{source, nullptr}, name, value);
    if (n < 0) {
        if (errno == ENODATA || errno == ENOTSUP) return {};
        return copierErrno(errno, kForkReadLoc, reportPath);
    }
    if (fs::xattrio::writeValue(fs::FsObject{destination, nullptr}, fs::xattrName::kResourceFork,
                                std::string_view(value.data(), size_t(n))) != 0)
        return copierErrno(errno, kForkWriteLoc, reportPath);
    return {};
}

} // namespace vorn::copier
