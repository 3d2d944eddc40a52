#include "daemon/DaemonMain.h"

#include "core/util/Log.h"

#include <QCoreApplication>

#include <unistd.h>

namespace vorn::daemon {

int daemonMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vornd"));
    if (argc > 1 && geteuid() != 0) {
        logMessage(QStringLiteral("vornd must be run as root"));
        return 1;
    }
    logMessage(QStringLiteral("The scheduler is not available in this build yet."));
    return 1;
}

} // namespace vorn::daemon
