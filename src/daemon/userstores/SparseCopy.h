#pragma once

#include <cstdint>

namespace vorn::daemon {

// What a sparse copy did: 0 or the errno of its failure, the length it gave the copy and the
// bytes it wrote.
struct SparseCopyResult {
    int error = 0;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
};

// Copies `from`, from its start to the length it has when the copy begins, into `to` (an empty
// file), writing only what holds data: its holes, and every block of zeros in it, stay holes
// in the copy, which costs the disk no more than the data. Fails with EFBIG, before anything is
// written, when `from` is longer than maxSize, and as soon as more than maxData bytes would be
// written.
SparseCopyResult copySparse(int from, int to, std::uint64_t maxSize, std::uint64_t maxData);

} // namespace vorn::daemon
