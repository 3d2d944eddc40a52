/*
 * Creates the process's one event source on first use.
 */
#include "engine/base/RunEvents.h"

namespace vorn::engine {

RunEvents& RunEvents::instance() {
    static RunEvents events;
    return events;
}

} // namespace vorn::engine
