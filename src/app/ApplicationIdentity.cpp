#include "app/ApplicationIdentity.h"

namespace vorn::app {

QString launcherEntryURI() {
    return QStringLiteral("application://") + kDesktopFileName + QStringLiteral(".desktop");
}

} // namespace vorn::app
