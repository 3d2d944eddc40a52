#pragma once

#include <QByteArray>

#include <cstddef>
#include <memory>

namespace vorn::engine {

// A catalog file decoded where it lies: mapped, not copied, so that the process never holds a
// file of a hundred megabytes beside the tree made from it. While it is decoded its pages are
// handed back to the page cache every few thousand nodes; a page read again comes back from the
// file unchanged. A read lease holds back whoever would write or truncate the file (a truncated
// mapping would end the process at its next read) until the mapping is gone.
//
// The lease holds a writer back only for the kernel's lease-break time. So when it breaks, the
// signal that says so puts zeroed memory in the file's place at once: from then on the mapping
// reads as zeros, never the file, whatever the writer does to it and however long the reading
// still takes, and the catalog is no longer intact. Its reader throws away what it decoded and
// reads the file again, whole.
class MappedCatalog {
public:
    // The file open as `fd` (read-only, a plain file), mapped under a read lease; null when it
    // can't be had so (a file system without leases, the file open for writing somewhere, an
    // empty file or one larger than `largest`, the lease broken already): it is then read whole.
    // The lease is the open file's: `fd` stays open while this lives.
    static std::unique_ptr<MappedCatalog> map(int fd, std::size_t largest);
    ~MappedCatalog();
    MappedCatalog(const MappedCatalog&) = delete;
    MappedCatalog& operator=(const MappedCatalog&) = delete;

    // The file's bytes, valid while this lives; all of them zeros once the lease broke.
    QByteArray bytes() const;

    // Whether the lease has held so far: everything read from bytes() until now was the file's.
    // Any thread may ask at any time.
    bool intact() const;

    // Hands the resident pages back to the page cache; they read the same afterwards. Any
    // thread may call it at any time.
    void handBack() const;

    // What the signal handler knows of a mapping (in the source file).
    struct Slot;

private:
    MappedCatalog(int fd, Slot& slot, void* data, std::size_t size)
        : fd_(fd), slot_(slot), data_(data), size_(size) {}

    int fd_;
    Slot& slot_;
    void* data_;
    std::size_t size_;
};

} // namespace vorn::engine
