#include "core/util/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace vorn {

void* mapHugePages(std::size_t size) {
    // Twice the size is mapped and trimmed to the aligned part.
    const std::size_t mapped = size + kHugePageSize;
    void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    auto* start = static_cast<char*>(map);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    char* aligned = start + ((kHugePageSize - address % kHugePageSize) % kHugePageSize);
    if (aligned > start) ::munmap(start, std::size_t(aligned - start));
    if (aligned + size < start + mapped)
        ::munmap(aligned + size, std::size_t(start + mapped - (aligned + size)));
    // Only advice: without huge pages the memory faults in page by page.
    (void)::madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

} // namespace vorn
