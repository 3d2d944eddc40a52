/*
 * Builds the launcher entry's URI from the desktop entry's name.
 */
#include "app/base/ApplicationIdentity.h"

namespace vorn::app {

QString launcherEntryURI() {
    return QStringLiteral("application://") + kDesktopFileName + QStringLiteral(".desktop");
}

} // namespace vorn::app
