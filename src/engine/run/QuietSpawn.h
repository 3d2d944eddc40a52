#pragma once

#include <QByteArrayList>

#include <sys/types.h>

namespace vorn::engine {

// Starts a program for the user (arguments[0] is its path) with none of this process's open
// files: /dev/null at descriptors 0 to 2 and every other descriptor closed, so that it can
// neither write to the output of whoever started the engine nor reach a file the engine holds.
// Given an input, the program reads that descriptor at 0 instead of /dev/null. While the run
// acts as its run-as user (userActedAs), the program is that user whole, in a clean environment
// in their home (environmentFor), and can never get back to root.
// The pid, or -1 with errno set when it couldn't be started.
pid_t spawnQuietly(QByteArrayList arguments, int input = -1);

} // namespace vorn::engine
