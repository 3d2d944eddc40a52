/*
 * Moves whole buffers or streams through file descriptors by looping over the system calls. The
 * two stream functions work in blocks of 65536 bytes on top of readAll, and take a block that
 * comes back short without an error as the end of input.
 */
#include "core/util/FileDescriptorIO.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

int writeAll(int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return ENOSPC;
        next += written;
        size -= std::size_t(written);
    }
    return 0;
}

ReadAmount readAll(int fd, void* data, std::size_t size) {
    char* next = static_cast<char*>(data);
    ReadAmount amount;
    while (amount.size < size) {
        const ssize_t got = ::read(fd, next + amount.size, size - amount.size);
        if (got < 0) {
            // Interrupted before any byte arrived, so the same request is repeated.
            if (errno == EINTR) continue;
            // The bytes read before the failure stay counted, so a caller can still use them.
            amount.error = errno;
            break;
        }
        if (got == 0) break;
        amount.size += std::size_t(got);
    }
    return amount;
}

int readToEnd(int fd, QByteArray& bytes) {
    bytes.clear();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    constexpr std::size_t kStep = 1 << 16;
    for (;;) {
        const qsizetype start = bytes.size();
        bytes.resize(start + qsizetype(kStep));
        const ReadAmount amount = readAll(fd, bytes.data() + start, kStep);
        bytes.resize(start + qsizetype(amount.size));
        if (amount.error != 0) return amount.error;
        // A file of exactly 65536 bytes takes a second round, which reads 0 and ends the loop.
        if (amount.size < kStep) return 0;
    }
}

int copyToEnd(int from, int to, std::uint64_t limit) {
    char buffer[1 << 16];
    for (std::uint64_t copied = 0;; copied += sizeof buffer) {
        const ReadAmount amount = readAll(from, buffer, sizeof buffer);
        // Checked before the block is written: with a limit of 100000, the first 65536 bytes are
        // written, then a second block above 34464 bytes gives EFBIG and none of it is written.
        if (amount.size > limit - std::min<std::uint64_t>(limit, copied)) return EFBIG;
        if (amount.size > 0)
            if (const int failed = writeAll(to, buffer, amount.size); failed != 0) return failed;
        if (amount.error != 0) return amount.error;
        if (amount.size < sizeof buffer) return 0;
    }
}

} // namespace vorn
