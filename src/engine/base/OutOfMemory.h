#pragma once

#include <exception>

namespace vorn::engine {

// Running out of memory ends the engine rather than leaving it stuck or half working: an
// allocation that fails where nothing catches it, on any thread, and a thread that can't start
// (Qt waits for ever for some of its own, the bus's among them). The engine says "Out of memory"
// on its error output and exits with status 1. Installed once, first thing in the process.
void installOutOfMemoryEnd();

// Whether the exception is a lack of memory: a failed allocation, or a thread that couldn't be
// started for want of memory or of the resources a thread takes.
bool isLackOfMemory(const std::exception& exception);

// Ends the process at once for lack of memory: a line on standard error, written without
// allocating, then exit status 1.
[[noreturn]] void endForLackOfMemory();

} // namespace vorn::engine
