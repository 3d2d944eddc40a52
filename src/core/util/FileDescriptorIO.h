#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace vorn {

// Whole transfers through a file descriptor. Short reads and writes and interrupted calls
// (EINTR) are handled here, once for every caller; failures come back as errno values for the
// caller to turn into its own error.

// Writes every byte: 0 when all are written, else the errno of the failure. A write that
// makes no progress fails with ENOSPC.
int writeAll(int fd, const void* data, std::size_t size);
inline int writeAll(int fd, QByteArrayView bytes) {
    return writeAll(fd, bytes.data(), std::size_t(bytes.size()));
}

// What a read brought: the bytes read, and the errno of a failure (0 when it stopped only
// because it had them all or the file ended).
struct ReadAmount {
    std::size_t size = 0;
    int error = 0;
};

// Reads until `size` bytes are in or the file ends.
ReadAmount readAll(int fd, void* data, std::size_t size);

// Reads from the current position to the end of the file into `bytes` (replacing them):
// 0, or the errno of the failure.
int readToEnd(int fd, QByteArray& bytes);

// Copies from the current position of `from` to its end into `to`: 0, or the errno of the
// failure; EFBIG when there is more than `limit` bytes to copy.
int copyToEnd(int from, int to, std::uint64_t limit = UINT64_MAX);

} // namespace vorn
