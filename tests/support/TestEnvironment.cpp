#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vorn::test {

namespace {
pid_t gSystemBusPid = 0;
} // namespace

TestEnvironment::TestEnvironment() = default;

TestEnvironment::~TestEnvironment() {
    if (!started_) return;
    stopBus(session_);
    stopBus(system_);
    if (!root_.isEmpty()) QDir(root_).removeRecursively();
}

void TestEnvironment::start() {
    // /var/tmp is disk-backed: user.* xattrs work there, unlike on some tmpfs mounts.
    QByteArray pattern = QByteArrayLiteral("/var/tmp/vorn-root-XXXXXX");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the test system root");
    root_ = QString::fromLocal8Bit(pattern);
    qputenv("VORN_SYSTEM_ROOT", root_.toLocal8Bit());
    QDir().mkpath(root_ + QStringLiteral("/home/config"));
    QDir().mkpath(root_ + QStringLiteral("/home/data"));
    qputenv("XDG_CONFIG_HOME", (root_ + QStringLiteral("/home/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root_ + QStringLiteral("/home/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");

    session_ = startBus(QStringLiteral("session.conf"));
    system_ = startBus(QStringLiteral("system.conf"));
    gSystemBusPid = static_cast<pid_t>(system_.pid);
    qputenv("DBUS_SESSION_BUS_ADDRESS", session_.address.toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_.address.toLocal8Bit());
    started_ = true;
}

TestEnvironment::Bus TestEnvironment::startBus(const QString& configName) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=%1/%2")
                      .arg(QStringLiteral(VORN_TEST_DBUS_CONFIG_DIR), configName),
                  QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                  QStringLiteral("--print-pid=1")});
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0)
        throw std::runtime_error("cannot start a private dbus-daemon: " +
                                 daemon.readAllStandardError().toStdString());
    const QStringList lines = QString::fromLocal8Bit(daemon.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2) throw std::runtime_error("dbus-daemon printed no address");
    return Bus{lines.at(0).trimmed(), lines.at(1).trimmed().toLongLong()};
}

void TestEnvironment::stopBus(const Bus& bus) {
    if (bus.pid > 0) ::kill(static_cast<pid_t>(bus.pid), SIGTERM);
}

QString TestEnvironment::systemRoot() {
    return qEnvironmentVariable("VORN_SYSTEM_ROOT");
}
QString TestEnvironment::sessionBusAddress() {
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}
QString TestEnvironment::systemBusAddress() {
    return qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
}

pid_t TestEnvironment::systemBusPid() {
    return gSystemBusPid;
}

} // namespace vorn::test
