#pragma once

#include <cstddef>
#include <fcntl.h>
#include <linux/limits.h>
#include <memory>
#include <string_view>
#include <sys/types.h>

namespace vorn::fs {

// The object that attribute calls work on: an open descriptor when there is one (any open
// mode but O_PATH), else a path relative to `folderFd` (any descriptor a lookup may start
// from, O_PATH included; AT_FDCWD for a plain path), never following a final symbolic link.
struct FsObject {
    int fd = -1;
    const char* path = nullptr;
    int folderFd = AT_FDCWD;

    bool isInFolder() const { return fd < 0 && folderFd != AT_FDCWD; }
};

// A path that names an object given as a folder descriptor and a name to calls that only take
// paths: the descriptor's /proc link with the name, or the plain path.
class PathOfObject {
public:
    explicit PathOfObject(FsObject object);
    const char* get() const { return path_; }

private:
    char buffer_[PATH_MAX + 32];
    const char* path_;
};

// A byte buffer that keeps its memory between uses, so that reading the attributes of many
// objects allocates only while it grows.
class ByteBuffer {
public:
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    size_t capacity() const { return capacity_; }
    void reserve(size_t size);

    // One buffer per thread for the attribute readers.
    static ByteBuffer& forNames();
    static ByteBuffer& forValues();

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
};

// The no-follow attribute calls over a path or a descriptor. Each answers like the system call
// (-1 with errno set). The readers retry when the size changes between asking and reading
// (ERANGE), so a result is always whole.
namespace xattrio {
ssize_t listNames(FsObject object, ByteBuffer& out);
ssize_t readValue(FsObject object, const char* name, ByteBuffer& out);
ssize_t valueSize(FsObject object, const char* name);
int writeValue(FsObject object, const char* name, std::string_view value);
int writeValue(FsObject object, std::string_view name, std::string_view value);
} // namespace xattrio

// Calls `visit(name)` for each NUL-terminated name of a list.
template <typename Visit> void forEachXattrName(const char* list, size_t size, Visit&& visit) {
    const char* end = list + size;
    for (const char* p = list; p < end;) {
        const std::string_view name(p);
        if (!name.empty()) visit(name);
        p += name.size() + 1;
    }
}

} // namespace vorn::fs
