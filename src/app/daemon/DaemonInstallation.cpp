/*
 * Judges by two files on disk, not by a running process, whether the daemon is installed.
 */
#include "app/daemon/DaemonInstallation.h"

#include "core/util/Paths.h"

#include <QFileInfo>

namespace vorn::app {

bool vorndIsInstalled() {
    return QFileInfo::exists(paths::installedDaemonExecutable()) &&
           QFileInfo::exists(paths::systemdUnitFolder() + QLatin1Char('/') + kDaemonUnitName);
}

} // namespace vorn::app
