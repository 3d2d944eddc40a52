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
class MappedCatalog {
public:
    // The file open as `fd` (read-only, a plain file), mapped under a read lease; null when it
    // can't be had so (a file system without leases, the file open for writing somewhere, an
    // empty file or one larger than `largest`): it is then read whole. The lease is the open
    // file's: `fd` stays open while this lives.
    static std::unique_ptr<MappedCatalog> map(int fd, std::size_t largest);
    ~MappedCatalog();
    MappedCatalog(const MappedCatalog&) = delete;
    MappedCatalog& operator=(const MappedCatalog&) = delete;

    // The file's bytes, valid while this lives.
    QByteArray bytes() const;

    // Hands the resident pages back to the page cache; they read the same afterwards. Any
    // thread may call it at any time.
    void handBack() const;

private:
    MappedCatalog(int fd, void* data, std::size_t size) : fd_(fd), data_(data), size_(size) {}

    int fd_;
    void* data_;
    std::size_t size_;
};

} // namespace vorn::engine
