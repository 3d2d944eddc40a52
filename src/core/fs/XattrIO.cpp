#include "core/fs/XattrIO.h"

#include <cerrno>
#include <cstring>
#include <linux/limits.h>
#include <sys/xattr.h>

namespace vorn::fs {

namespace {
// The first read asks the kernel for no more than this: it allocates what it is offered.
constexpr size_t kFirstNamesTry = 1024;
constexpr size_t kFirstValueTry = 4096;
// An attribute that keeps changing size this often is given up on.
constexpr int kMaxSizeRetries = 8;

ssize_t doList(FsObject o, char* buffer, size_t size) {
    return o.fd >= 0 ? flistxattr(o.fd, buffer, size) : llistxattr(o.path, buffer, size);
}

ssize_t doGet(FsObject o, const char* name, void* buffer, size_t size) {
    return o.fd >= 0 ? fgetxattr(o.fd, name, buffer, size) : lgetxattr(o.path, name, buffer, size);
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
    return object.fd >= 0 ? fsetxattr(object.fd, name, value.data(), value.size(), 0)
                          : lsetxattr(object.path, name, value.data(), value.size(), 0);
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
