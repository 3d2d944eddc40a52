#pragma once

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vorn::test {

// kill() given a pid of 0 or less signals a whole process group, and a test shares its group
// with every test ctest runs beside it and with their engines: a process that has ended reads
// as pid 0 (QProcess::processId), and a SIGCONT sent there once woke another test's stopped
// engine. Only a real pid is ever signalled.
inline bool signalProcess(pid_t pid, int signal) {
    if (pid <= 0) {
        errno = ESRCH;
        return false;
    }
    return ::kill(pid, signal) == 0;
}

// Signals the process group that the process leads (one started through setsid, say): the
// process and whatever it started that is still waiting. Never this test's own group.
inline bool signalProcessGroup(pid_t leader, int signal) {
    if (leader <= 1 || leader == ::getpgrp()) {
        errno = ESRCH;
        return false;
    }
    return ::kill(-leader, signal) == 0;
}

} // namespace vorn::test
