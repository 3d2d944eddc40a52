#include "daemon/DaemonMain.h"

#include "core/ipc/DaemonConnection.h"
#include "core/util/Log.h"
#include "daemon/DaemonRun.h"
#include "daemon/TreeRemoval.h"
#include "daemon/install/DaemonInstall.h"

#include <QCoreApplication>

#include <cerrno>
#include <unistd.h>

namespace vorn::daemon {

namespace {

// Every install, remove or reinstall throws all Stillpass data away. Users write in their
// folders in it, so the deletion never follows a link.
void deleteMonitorData() {
    if (Status removed = removeTree(ipc::monitorDataFolder()); !removed.ok())
        logMessage(removed.error().toString());
}

int runTool(const QByteArray& argument) {
    if (::geteuid() != 0) {
        logMessage(QStringLiteral("Cannot install/remove vornd unless we are root!"));
        return 1;
    }
    if (::setuid(0) != 0) {
        logMessage(QStringLiteral("Couldn't become root: %1").arg(qt_error_string(errno)));
        return 1;
    }
    deleteMonitorData();
    if (argument == "--install") return installVornd();
    if (argument == "--remove") return removeVornd();
    logMessage(QStringLiteral("Unknown argument"));
    return 1;
}

} // namespace

int daemonMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vornd"));
    setLogIdentity(QStringLiteral("vornd"));
    if (argc > 1) return runTool(QByteArray(argv[1]));
    return runDaemon();
}

} // namespace vorn::daemon
