#include "logs/reader/EngineLiveness.h"

#include "core/util/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

namespace vorn::logs {

bool engineIsRunning(pid_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // The process exists (kill said so), but its command line is hidden from us.
    if (!commandLine.open(QIODevice::ReadOnly)) return true;
    const QByteArray arguments = commandLine.readAll();
    // A zombie, or a process that ended just now, has an empty command line.
    if (arguments.isEmpty()) return false;
    const QByteArray program = arguments.left(arguments.indexOf('\0'));
    static const QString engineName = QFileInfo(paths::engineExecutable()).fileName();
    return QFileInfo(QFile::decodeName(program)).fileName() == engineName;
}

} // namespace vorn::logs
