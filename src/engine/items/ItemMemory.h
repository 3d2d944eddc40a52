#pragma once

#include <cstddef>

namespace vorn::engine::itemMemory {

// Memory for what a scan keeps one of per item and root: the items and their objects. A preview
// of a million items keeps several hundred megabytes of these, which the kernel would otherwise
// hand over a page at a time, one fault each: here they come from large blocks that the kernel
// backs with huge pages where it can, packed by size without a header each.
//
// A freed block is reused for the next one of its size; blocks are never handed back to the
// system, which is right for a process that serves one preview or run. Any thread may take and
// free; a block is freed with the size it was taken with. Blocks are aligned for objects of
// alignment kAlignment.
inline constexpr std::size_t kAlignment = 8;

void* take(std::size_t size);
void free(void* block, std::size_t size) noexcept;
// The bytes of the blocks taken and not freed, as their sizes were rounded (the ordinary heap's
// larger ones not included). A thread keeps a few freed blocks of each size for its next ones
// until it ends: those of other threads still running count as taken.
std::size_t bytesInUse();

} // namespace vorn::engine::itemMemory
