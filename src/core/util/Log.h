#pragma once

#include <QString>

namespace vorn {

// Plain diagnostics: to the system log (journal) and to stderr.
void logMessage(const QString& message);

// The identity under which messages reach the system log; the program's name by default.
void setLogIdentity(const QString& identity);

// Tests and quiet tools can keep stderr clean; the system log still gets every line.
void setLogToStderr(bool enabled);

} // namespace vorn
