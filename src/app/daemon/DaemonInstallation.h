#pragma once

#include <QString>

namespace vorn::app {

// The systemd unit the daemon's install writes into the unit folder.
inline const QString kDaemonUnitName = QStringLiteral("org.vorn.vornd.service");

// Whether the daemon is installed: its executable in the system support folder and its unit in
// the systemd unit folder are both there.
bool vorndIsInstalled();

} // namespace vorn::app
