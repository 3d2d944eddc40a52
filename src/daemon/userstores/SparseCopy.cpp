#include "daemon/userstores/SparseCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kChunk = 16 * kBlock;

bool allZero(const char* bytes, std::size_t size) {
    return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

int writeAllAt(int fd, const char* bytes, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes += n;
        size -= std::size_t(n);
        at += n;
    }
    return 0;
}

// Reads what there is up to `size` bytes at `at`: the bytes read, or -1 with errno.
ssize_t readAt(int fd, char* bytes, std::size_t size, off_t at) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

// The data of the range [from, end) as the file system tells it: where the next data begins
// and where it ends; {end, end} when only holes are left. A file system that can't tell has
// data everywhere.
struct Extent {
    off_t begin;
    off_t end;
};
Extent nextData(int fd, off_t from, off_t end) {
    off_t begin = ::lseek(fd, from, SEEK_DATA);
    if (begin < 0) return errno == ENXIO ? Extent{end, end} : Extent{from, end};
    begin = std::min(begin, end);
    const off_t hole = ::lseek(fd, begin, SEEK_HOLE);
    return {begin, hole < 0 ? end : std::min(hole, end)};
}

} // namespace

SparseCopyResult copySparse(int from, int to, std::uint64_t maxSize, std::uint64_t maxData) {
    SparseCopyResult result;
    struct stat status {};
    if (::fstat(from, &status) != 0) return {errno};
    result.size = std::uint64_t(status.st_size);
    if (result.size > maxSize) return {EFBIG, result.size};
    const off_t end = status.st_size;
    char buffer[kChunk];
    for (off_t at = 0; at < end;) {
        const Extent data = nextData(from, at, end);
        for (off_t pos = data.begin; pos < data.end;) {
            const ssize_t got =
                readAt(from, buffer, std::size_t(std::min<off_t>(kChunk, data.end - pos)), pos);
            if (got < 0) return {errno, result.size, result.written};
            if (got == 0) break; // the file shrank: the rest is left a hole
            // Runs of blocks that aren't all zeros, each written at once.
            for (std::size_t block = 0; block < std::size_t(got);) {
                const auto blockSize = [&](std::size_t at) {
                    return std::min(kBlock, std::size_t(got) - at);
                };
                if (allZero(buffer + block, blockSize(block))) {
                    block += blockSize(block);
                    continue;
                }
                std::size_t runEnd = block + blockSize(block);
                while (runEnd < std::size_t(got) && !allZero(buffer + runEnd, blockSize(runEnd)))
                    runEnd += blockSize(runEnd);
                if (runEnd - block > maxData - result.written)
                    return {EFBIG, result.size, result.written};
                if (const int failed =
                        writeAllAt(to, buffer + block, runEnd - block, pos + off_t(block));
                    failed != 0)
                    return {failed, result.size, result.written};
                result.written += runEnd - block;
                block = runEnd;
            }
            pos += got;
        }
        // A file changed meanwhile may name no data where it named some: the copy goes on.
        at = data.end > at ? data.end : at + off_t(kBlock);
    }
    if (::ftruncate(to, end) != 0) return {errno, result.size, result.written};
    return result;
}

} // namespace vorn::daemon
