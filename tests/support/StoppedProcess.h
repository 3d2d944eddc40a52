#pragma once

#include <QFile>
#include <QThread>

#include "support/ProcessSignal.h"
#include <csignal>
#include <sys/types.h>

namespace vorn::test {

// SIGSTOP only asks: a process busy on another core may still answer a call sent right after
// kill() returns. Tests that mean "it no longer answers" wait until the kernel shows it stopped.
inline bool stopProcess(pid_t pid, int waitMs = 5000) {
    if (!signalProcess(pid, SIGSTOP)) return false;
    for (int waited = 0; waited <= waitMs; waited += 5) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        // The state follows the command name's closing parenthesis, which may itself hold ')'.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line[close + 2] == 'T') return true;
        QThread::msleep(5);
    }
    return false;
}

} // namespace vorn::test
