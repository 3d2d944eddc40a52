#include "core/fs/XattrIO.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <linux/limits.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vorn::fs {

namespace {
// The first read asks the kernel for no more than this: it allocates what it is offered.
constexpr size_t kFirstNamesTry = 1024;
constexpr size_t kFirstValueTry = 4096;
// An attribute that keeps changing size this often is given up on.
constexpr int kMaxSizeRetries = 8;

// The attribute calls relative to a folder descriptor came with Linux 6.13; the C library
// may not know them yet. Elsewhere the /proc link of the folder stands in.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr long kGetXattrAt = 464;
constexpr long kListXattrAt = 465;
#else
constexpr long kGetXattrAt = -1;
constexpr long kListXattrAt = -1;
#endif

struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// Set once the kernel has answered that it lacks the calls, so each is refused only once.
std::atomic<bool> kernelLacksXattrAt{kListXattrAt < 0};

// The call relative to the folder where the kernel has it; else the same call through the
// folder's /proc link. A sandbox's filter may refuse an unknown call with EPERM instead of
// ENOSYS: the /proc way answers then too, and once it has, the call is not tried again.
template <typename At, typename ByPath> ssize_t inFolder(At&& at, ByPath&& byPath) {
    bool refused = false;
    if (!kernelLacksXattrAt.load(std::memory_order_relaxed)) {
        const long result = at();
        if (result >= 0 || (errno != ENOSYS && errno != EPERM)) return ssize_t(result);
        refused = true;
    }
    const ssize_t n = byPath();
    if (refused && (n >= 0 || errno != EPERM))
        kernelLacksXattrAt.store(true, std::memory_order_relaxed);
    return n;
}

ssize_t doList(FsObject o, char* buffer, size_t size) {
    if (o.fd >= 0) return flistxattr(o.fd, buffer, size);
    if (!o.isInFolder()) return llistxattr(o.path, buffer, size);
    return inFolder(
        [&] { return syscall(kListXattrAt, o.folderFd, o.path, AT_SYMLINK_NOFOLLOW, buffer, size); },
        [&] { return llistxattr(PathOfObject(o).get(), buffer, size); });
}

ssize_t doGet(FsObject o, const char* name, void* buffer, size_t size) {
    if (o.fd >= 0) return fgetxattr(o.fd, name, buffer, size);
    if (!o.isInFolder()) return lgetxattr(o.path, name, buffer, size);
    XattrArgs args{uint64_t(uintptr_t(buffer)), uint32_t(size), 0};
    if (size > UINT32_MAX) args.size = UINT32_MAX;
    return inFolder(
        [&] {
            return syscall(kGetXattrAt, o.folderFd, o.path, AT_SYMLINK_NOFOLLOW, name, &args,
                           sizeof args);
        },
        [&] { return lgetxattr(PathOfObject(o).get(), name, buffer, size); });
}

// Reads with a first modest offer, then at the size the object reports, until the size holds.
template <typename Read> ssize_t readGrowing(ByteBuffer& out, size_t firstTry, Read&& read) {
    out.reserve(firstTry);
    size_t offer = firstTry;
    for (int attempt = 0; attempt <= kMaxSizeRetries; ++attempt) {
        const ssize_t n = read(out.data(), offer);
        if (n >= 0 || errno != ERANGE) return n;
        const ssize_t needed = read(nullptr, 0);
        if (needed < 0) return -1;
        offer = size_t(needed) + 64; // room for a little growth before the next read
        out.reserve(offer);
    }
    errno = ERANGE;
    return -1;
}
} // namespace

PathOfObject::PathOfObject(FsObject object) : path_(object.path) {
    if (!object.isInFolder()) return;
    const int n =
        std::snprintf(buffer_, sizeof buffer_, "/proc/self/fd/%d/%s", object.folderFd, object.path);
    // Never the bare relative path, which would name something else: one too long to be
    // joined names nothing.
    path_ = n > 0 && size_t(n) < sizeof buffer_ ? buffer_ : "";
}

void ByteBuffer::reserve(size_t size) {
    if (size <= capacity_) return;
    size_t grown = capacity_ ? capacity_ : 256;
    while (grown < size)
        grown *= 2;
    data_ = std::make_unique_for_overwrite<char[]>(grown);
    capacity_ = grown;
}

ByteBuffer& ByteBuffer::forNames() {
    thread_local ByteBuffer buffer;
    return buffer;
}

ByteBuffer& ByteBuffer::forValues() {
    thread_local ByteBuffer buffer;
    return buffer;
}

namespace xattrio {

ssize_t listNames(FsObject object, ByteBuffer& out) {
    return readGrowing(out, kFirstNamesTry,
                       [&](char* buffer, size_t size) { return doList(object, buffer, size); });
}

ssize_t readValue(FsObject object, const char* name, ByteBuffer& out) {
    return readGrowing(out, kFirstValueTry, [&](char* buffer, size_t size) {
        return doGet(object, name, buffer, size);
    });
}

ssize_t valueSize(FsObject object, const char* name) {
    return doGet(object, name, nullptr, 0);
}

int writeValue(FsObject object, const char* name, std::string_view value) {
    return object.fd >= 0
               ? fsetxattr(object.fd, name, value.data(), value.size(), 0)
               : lsetxattr(PathOfObject(object).get(), name, value.data(), value.size(), 0);
}

int writeValue(FsObject object, std::string_view name, std::string_view value) {
    char terminated[XATTR_NAME_MAX + 1];
    if (name.size() > XATTR_NAME_MAX) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(terminated, name.data(), name.size());
    terminated[name.size()] = '\0';
    return writeValue(object, terminated, value);
}

} // namespace xattrio
} // namespace vorn::fs
