#include "engine/copier/CloseTogether.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace vorn::copier {

void closeTogether(UniqueFd& first, UniqueFd& second) {
    // A kernel without the call says so once.
    static std::atomic<bool> refused{false};
    const int a = first.get();
    const int b = second.get();
    if (a >= 0 && b >= 0 && (a == b + 1 || b == a + 1) &&
        !refused.load(std::memory_order_relaxed)) {
        // Both numbers are ours: nothing another thread holds lies in the range.
        const unsigned low = unsigned(std::min(a, b));
        if (::close_range(low, low + 1, 0) == 0) {
            first.release();
            second.release();
            return;
        }
        if (errno == ENOSYS) refused.store(true, std::memory_order_relaxed);
    }
    first.reset();
    second.reset();
}

} // namespace vorn::copier
