#include "core/ipc/BusNames.h"

namespace vorn::ipc {

QString engineServiceName(pid_t pid) {
    // A part of a bus name may not begin with a digit, so the number carries a word before it.
    return kEngineServiceNamePrefix + QString::number(pid);
}

} // namespace vorn::ipc
