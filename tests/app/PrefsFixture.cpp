/*
 * Launches the application with shell scripts in place of the system's tools and stops the daemon
 * such a script may have started. The scripts and the fixture share state through files in
 * toolDir: the recorded calls, the start delay and the daemon's pid. SetUp() writes the scripts
 * before it launches; TearDown() ends the daemon before the base class cleans up.
 */
#include "PrefsFixture.h"

#include "core/util/Paths.h"
#include "support/ProcessSignal.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>

#include <csignal>

namespace vorn::test {

namespace {
// Whether the process still runs: there, and not a zombie its new parent hasn't reaped.
bool processRuns(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is sought. The state letter comes two characters on: in "12 (vornd) S 1" the ')' is at 9 and
    // the S at 11.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

void makeExecutable(const QString& path) {
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup |
                                    QFile::ExeOther);
}
} // namespace

void PrefsFixture::SetUp() {
    AppFixture::SetUp();
    qputenv("VORN_TOOL_DIR", toolDir.path().toLocal8Bit());
    // The daemon starts after the seconds in "vornd.delay" (none when there is no such file).
    const QString systemctl = QStringLiteral(R"sh(#!/bin/sh
printf '%s\n' "$@" --end-- >> '%1/systemctl.calls'
pidfile='%1/vornd.pid'
case "$1" in
enable)
  delay=$(cat '%1/vornd.delay' 2>/dev/null || echo 0)
  setsid sh -c "sleep $delay; exec '%2'" >> '%1/vornd.log' 2>&1 < /dev/null &
  echo $! > "$pidfile" ;;
stop)
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile"); rm -f "$pidfile"; kill -s CONT -- "-$pid"; kill -s TERM -- "-$pid"
    while [ -e /proc/$pid ] && [ "$(cut -d' ' -f3 /proc/$pid/stat)" != Z ]; do sleep 0.05; done
  fi ;;
esac
exit 0
)sh")
                                  .arg(toolDir.path(), paths::installedDaemonExecutable());
    // In the script above, setsid gives the shell a process group whose id is the pid it writes
    // down, and exec keeps that pid for the daemon. Killing the negative pid thus reaches the
    // shell with its sleep, or the daemon.
    makeExecutable(toolDir.writeFile(QStringLiteral("systemctl"), systemctl.toLocal8Bit()));
    // A running daemon never sets the machine's clock alarm.
    makeExecutable(toolDir.writeFile(QStringLiteral("rtcwake"), "#!/bin/sh\nexit 0\n"));
    standInPkexec();
    ASSERT_TRUE(launch(applicationParts()));
}

void PrefsFixture::TearDown() {
    // The daemon a test left running goes first, whatever the test did to it, with the wait
    // before it where it was not started yet.
    if (const pid_t pid = daemonPid(); pid > 0) {
        // A stopped process acts on SIGTERM only once it is continued, so SIGCONT goes first.
        signalProcessGroup(pid, SIGCONT);
        signalProcessGroup(pid, SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([pid] { return !processRuns(pid); }, 10000));
    }
    AppFixture::TearDown();
    qunsetenv("VORN_TOOL_DIR");
}

void PrefsFixture::standInPkexec(const QByteArray& beforeRunning, int refuseWith) {
    const QByteArray calls = toolDir.filePath(QStringLiteral("pkexec.calls")).toLocal8Bit();
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" --end-- >> '" + calls + "'\n";
    script += beforeRunning + "\n";
    script += refuseWith ? "exit " + QByteArray::number(refuseWith) + "\n" : "exec \"$@\"\n";
    const QString path = toolDir.filePath(QStringLiteral("pkexec"));
    QFile::remove(path);
    makeExecutable(toolDir.writeFile(QStringLiteral("pkexec"), script));
}

void PrefsFixture::delayDaemonStart(int seconds) {
    toolDir.writeFile(QStringLiteral("vornd.delay"), QByteArray::number(seconds));
}

QList<QStringList> PrefsFixture::pkexecCalls() const {
    return tools.recordedCalls(toolDir, QStringLiteral("pkexec"));
}

QList<QStringList> PrefsFixture::systemctlCalls() const {
    return tools.recordedCalls(toolDir, QStringLiteral("systemctl"));
}

pid_t PrefsFixture::daemonPid() const {
    QFile file(toolDir.filePath(QStringLiteral("vornd.pid")));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    // The pid file stays behind when the daemon ends by itself, so the process is checked too.
    return pid > 0 && processRuns(pid) ? pid : 0;
}

void PrefsFixture::saveScreenshot(const QString& name) {
    QMainWindow& window = *prefs().prefsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
}

} // namespace vorn::test
