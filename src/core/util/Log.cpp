/*
 * Sends each message to syslog and, unless switched off, to stderr. The log is opened by the first
 * message, and again by the next one after an identity change; one mutex covers the identity, the
 * opened flag and the output.
 */
#include "core/util/Log.h"

#include <QByteArray>
#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace vorn {

namespace {
std::mutex gLogMutex;
QByteArray gIdentity; // openlog keeps the pointer, so it must outlive every call
bool gOpened = false;
std::atomic<bool> gToStderr{true};

// The caller must hold gLogMutex. An empty identity falls back to the application's name, then to
// "vorn".
void openIfNeeded() {
    if (gOpened) return;
    if (gIdentity.isEmpty()) {
        gIdentity = QCoreApplication::applicationName().toLocal8Bit();
        if (gIdentity.isEmpty()) gIdentity = "vorn";
    }
    openlog(gIdentity.constData(), LOG_PID, LOG_USER);
    gOpened = true;
}
} // namespace

void setLogIdentity(const QString& identity) {
    std::lock_guard lock(gLogMutex);
    // Closed before gIdentity changes, since syslog still holds a pointer into its old bytes.
    if (gOpened) closelog();
    gOpened = false;
    gIdentity = identity.toLocal8Bit();
}

void setLogToStderr(bool enabled) {
    gToStderr = enabled;
}

void logMessage(const QString& message) {
    const QByteArray bytes = message.toLocal8Bit();
    std::lock_guard lock(gLogMutex);
    openIfNeeded();
    syslog(LOG_NOTICE, "%s", bytes.constData());
    if (gToStderr) std::fprintf(stderr, "%s: %s\n", gIdentity.constData(), bytes.constData());
}

} // namespace vorn
