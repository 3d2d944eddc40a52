/*
 * Covers the parts of an install that deal with systemd and the system bus: filling in the unit
 * template, running systemctl and having the bus reload its configuration. Rendering only works on
 * text, while the other two wait for an answer and log what went wrong.
 */
#include "daemon/install/SystemControl.h"

#include "core/util/Log.h"
#include "core/util/ToolRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace vorn::daemon {

QByteArray renderDaemonUnit(const QByteArray& unitTemplate, const QString& daemonPath) {
    QByteArray quoted = daemonPath.toUtf8();
    // Backslashes are doubled first, or the ones added before quotes would be doubled as well.
    // systemd expands % and $ in a command line, so a path with "a%b" is written "a%%b".
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('%', "%%").replace('$', "$$");
    QByteArray unit = unitTemplate;
    return unit.replace("@VORND@", '"' + quoted + '"');
}

Status runSystemControl(const QStringList& arguments) {
    const QString command = QStringLiteral("systemctl ") + arguments.join(QLatin1Char(' '));
    Result<ToolResult> ran = ToolRunner::run(QStringLiteral("systemctl"), arguments);
    if (!ran.ok()) {
        logMessage(QStringLiteral("Couldn't run %1: %2").arg(command, ran.error().toString()));
        return ran.error();
    }
    // A crashed systemctl has no exit status of its own and is logged as -1.
    if (!ran->succeeded())
        logMessage(QStringLiteral("%1 exited with status %2: %3")
                       .arg(command)
                       .arg(ran->crashed ? -1 : ran->exitCode)
                       .arg(QString::fromLocal8Bit(ran->standardError).trimmed()));
    return {};
}

void reloadSystemBusPolicies() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        logMessage(QStringLiteral("Couldn't reach the system bus to reload its policies"));
        return;
    }
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("ReloadConfig")),
                 QDBus::Block, 10'000);
    // No answer within the 10 seconds also arrives here as an error message.
    if (reply.type() == QDBusMessage::ErrorMessage)
        logMessage(QStringLiteral("The system bus didn't reload its policies: %1")
                       .arg(reply.errorMessage()));
}

} // namespace vorn::daemon
