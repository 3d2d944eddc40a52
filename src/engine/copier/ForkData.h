#pragma once

#include "core/util/Result.h"
#include "engine/copier/EncryptedCopies.h"

#include <cstdint>
#include <string_view>
#include <sys/types.h>

namespace vorn::copier {

// Moving one file's forks: its data (the file's contents) and its resource fork (an extended
// attribute). Both descriptors are at their start; `reportPath` names the new object in errors.

// Reserves room for `size` bytes without changing the file's size, for files larger than one
// chunk of the copy buffer. A full disk or a file system without reservations is no failure
// here: the copy then reports what really goes wrong.
void preallocate(int fd, uint64_t size);

// The devices of a copy's source and destination, 0 where unknown: a file system that refused
// to share extents is not asked again.
struct CopyDevices {
    dev_t source = 0;
    dev_t destination = 0;
};

// Copies `size` bytes: a reflink where the file system shares extents, else an in-kernel copy,
// else through the thread's copy buffer.
Status copyPlainData(int source, int destination, uint64_t size, std::string_view reportPath,
                     CopyDevices devices = {});

// Passes `size` bytes through the cipher in chunks of the copy buffer's size; the chunk that
// reaches the end is the last. Nothing is read when there is nothing, so an empty file stays
// empty with any password.
Status copyCryptedData(int source, int destination, uint64_t size, CipherDirection direction,
                       std::string_view password, std::string_view reportPath);

// Copies the resource fork as it is, empty or not, when the source has one.
Status copyResourceFork(int source, int destination, std::string_view reportPath);

} // namespace vorn::copier
