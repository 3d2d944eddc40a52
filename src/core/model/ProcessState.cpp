/*
 * Keeps one process-wide atomic flag, initially true, behind a function.
 */
#include "core/model/ProcessState.h"

namespace vorn::model {

std::atomic<bool>& showGrowlNotifications() {
    static std::atomic<bool> show{true};
    return show;
}

} // namespace vorn::model
