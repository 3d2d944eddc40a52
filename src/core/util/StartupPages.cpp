#include "core/util/StartupPages.h"

#include "core/util/UniqueFd.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace vorn {

namespace {

// In an entry of /proc/self/pagemap: the page is present, and it is the file's (or shared), not a
// copy of the process's own.
constexpr std::uint64_t kPresent = std::uint64_t(1) << 63;
constexpr std::uint64_t kFileOrShared = std::uint64_t(1) << 61;

struct Segment {
    std::uintptr_t start;
    std::uintptr_t end;
};

// Whether every present page of the segment is the file's: a page written since it was mapped (a
// text relocation, a debugger's breakpoint, a probe) must stay, or its writes would be lost.
bool onlyFilePages(int pagemap, const Segment& segment, std::size_t pageSize) {
    std::uint64_t entries[512];
    for (std::uintptr_t at = segment.start; at < segment.end;) {
        const std::size_t count =
            std::min<std::size_t>((segment.end - at) / pageSize, sizeof entries / sizeof *entries);
        const auto bytes = ssize_t(count * sizeof *entries);
        if (::pread(pagemap, entries, std::size_t(bytes), off_t(at / pageSize * sizeof *entries)) !=
            bytes)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if ((entries[i] & kPresent) && !(entries[i] & kFileOrShared)) return false;
        at += count * pageSize;
    }
    return true;
}

} // namespace

void releaseStartupPages() {
    const auto pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    // The segments that are never written: the writable ones hold what relocation wrote, also
    // where it was made read-only afterwards.
    std::vector<Segment> segments;
    auto collect = [&segments, pageSize](const dl_phdr_info& info) {
        for (int i = 0; i < info.dlpi_phnum; ++i) {
            const ElfW(Phdr)& header = info.dlpi_phdr[i];
            if (header.p_type != PT_LOAD || (header.p_flags & PF_W) || header.p_memsz == 0)
                continue;
            const std::uintptr_t from = info.dlpi_addr + header.p_vaddr;
            const std::uintptr_t to = from + header.p_memsz;
            segments.push_back({from / pageSize * pageSize,
                                (to + pageSize - 1) / pageSize * pageSize});
        }
    };
    (void)::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            (*static_cast<decltype(collect)*>(data))(*info);
            return 0;
        },
        &collect);
    const UniqueFd pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    if (!pagemap.isValid()) return;
    for (const Segment& segment : segments)
        if (onlyFilePages(pagemap.get(), segment, pageSize))
            (void)::madvise(reinterpret_cast<void*>(segment.start), segment.end - segment.start,
                            MADV_DONTNEED);
}

} // namespace vorn
