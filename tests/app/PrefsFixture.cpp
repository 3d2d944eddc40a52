#include "PrefsFixture.h"

#include "core/util/Paths.h"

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
    const QByteArray tools = toolDir.path().toLocal8Bit();
    const QByteArray daemon = paths::installedDaemonExecutable().toLocal8Bit();
    makeExecutable(toolDir.writeFile(
        QStringLiteral("systemctl"),
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" --end-- >> '" +
            tools +
            "/systemctl.calls'\n"
            "pidfile='" +
            tools +
            "/vornd.pid'\n"
            "case \"$1\" in\n"
            "enable)\n"
            "  setsid '" +
            daemon + "' >> '" + tools +
            "/vornd.log' 2>&1 < /dev/null &\n"
            "  echo $! > \"$pidfile\" ;;\n"
            "stop)\n"
            "  if [ -f \"$pidfile\" ]; then\n"
            "    pid=$(cat \"$pidfile\"); rm -f \"$pidfile\"; kill -CONT \"$pid\"; kill \"$pid\"\n"
            "    while [ -e /proc/$pid ] && [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" != Z ]; do\n"
            "      sleep 0.05\n"
            "    done\n"
            "  fi ;;\n"
            "esac\n"
            "exit 0\n"));
    // A running daemon never sets the machine's clock alarm.
    makeExecutable(toolDir.writeFile(QStringLiteral("rtcwake"), "#!/bin/sh\nexit 0\n"));
    standInPkexec();
    ASSERT_TRUE(launch(applicationParts()));
}

void PrefsFixture::TearDown() {
    // The daemon a test left running goes first, whatever the test did to it.
    if (const pid_t pid = daemonPid(); pid > 0) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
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
