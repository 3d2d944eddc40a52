#include "core/util/UsableCores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vorn {

unsigned usableCores() {
    // A mask as large as the kernel's own: sched_getaffinity refuses one that is smaller.
    for (int cpus = CPU_SETSIZE; cpus <= 1 << 20; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got == 0) return unsigned(std::max(count, 1));
        if (errno != EINVAL) break;
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace vorn
