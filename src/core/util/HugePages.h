#pragma once

#include <cstddef>

namespace vorn {

// The size of a huge page, and what a mapping for one is aligned to.
inline constexpr std::size_t kHugePageSize = 2 * 1024 * 1024;

// Private anonymous read-write memory of size bytes (a multiple of kHugePageSize), aligned to a
// huge page and advised to be backed by huge pages, so that it faults in a huge page at a time
// and costs the TLB a fraction of the entries; where the kernel gives none, ordinary pages back
// it. Null when nothing could be mapped; munmap frees it.
void* mapHugePages(std::size_t size);

} // namespace vorn
