#include "support/TestEnvironment.h"

#include "core/util/UniqueFd.h"
#include "support/Sweeper.h"

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
    // First, while this process has one thread, and before the buses: they are swept too.
    Sweeper::start();
    // /var/tmp is disk-backed: user.* xattrs work there, unlike on some tmpfs mounts.
    QByteArray pattern = QByteArrayLiteral("/var/tmp/vorn-root-XXXXXX");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the test system root");
    root_ = QString::fromLocal8Bit(pattern);
    Sweeper::note(root_);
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

// Started with posix_spawn, not QProcess: Qt starts a child through a clone that shares this
// thread's memory, which the thread sanitizer books as a fork made by this very thread; from
// then on it no longer sees this thread's locks and reports each hand-over between it and
// another thread as a race. Every test process starts its buses on the main thread, first.
TestEnvironment::Bus TestEnvironment::startBus(const QString& configName) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for dbus-daemon");
    QByteArray config = QStringLiteral("--config-file=%1/%2")
                            .arg(QStringLiteral(VORN_TEST_DBUS_CONFIG_DIR), configName)
                            .toLocal8Bit();
    char program[] = "dbus-daemon";
    char forking[] = "--fork";
    char printAddress[] = "--print-address=1";
    char printPid[] = "--print-pid=1";
    char* argv[] = {program, config.data(), forking, printAddress, printPid, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    const UniqueFd output(out[0]);
    if (spawned != 0)
        throw std::runtime_error("cannot start a private dbus-daemon: " +
                                 std::string(std::strerror(spawned)));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the private dbus-daemon didn't start");
    // The daemon it left behind may hold the pipe open: read what is there, without waiting
    // for its end.
    QByteArray printed;
    char buffer[512];
    for (;;) {
        pollfd ready{output.get(), POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) break;
        const ssize_t n = ::read(output.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        printed.append(buffer, n);
        if (printed.count('\n') >= 2) break;
    }
    const QStringList lines =
        QString::fromLocal8Bit(printed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
