#pragma once

#include <sys/types.h>

namespace vorn::logs {

// Whether pid is an engine process that is still running: the process exists and its command
// line names the engine's program. A pid the kernel gave to another program since then is no
// engine. A process whose command line can't be read (another user's, on a system that hides
// them) counts as running: it can't be told from the engine.
bool engineIsRunning(pid_t pid);

} // namespace vorn::logs
