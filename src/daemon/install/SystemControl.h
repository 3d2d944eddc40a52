#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vorn::daemon {

inline constexpr const char* kDaemonUnitName = "org.vorn.vornd.service";

// The unit from its template: "@VORND@" becomes the installed daemon's path, quoted and escaped
// for a unit file's command line.
QByteArray renderDaemonUnit(const QByteArray& unitTemplate, const QString& daemonPath);

// Runs systemctl with the arguments and waits for it. Its exit status is logged, not judged
// (the install works where systemd isn't running); only a systemctl that can't be started at
// all fails.
Status runSystemControl(const QStringList& arguments);

// Asks the system bus to read its policies again, so a policy just installed or removed counts.
// Logged when it fails (no system bus).
void reloadSystemBusPolicies();

} // namespace vorn::daemon
