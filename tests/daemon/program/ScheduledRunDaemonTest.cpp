/*
 * Follows scheduled runs from a due script to the start of its engine, and checks the status
 * service and the daemon's shutdown. SetUp puts a shell script in the engine's place, makes a
 * store with one due script and starts the daemon, which learns of the store only when a test
 * registers it. A run needs the store registered and refreshed and an application location
 * registered; the tests make that last call when they are ready for the run. What the engine
 * script writes to a file tells whether and with which arguments it was started.
 */
#include "DaemonProgramFixture.h"

#include "core/ipc/BusNames.h"
#include "support/ProcessSignal.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

using namespace vorn;

namespace {

// Waits up to 10 seconds and returns whatever came, an error or a timeout included, for the caller
// to judge.
QDBusMessage callDaemon(const QString& service, const QString& path, const QString& interface,
                        const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call, QDBus::Block, 10'000);
}

// The tests drop these replies; a call that failed shows later, when the expected engine run
// doesn't come.
QDBusMessage callMonitor(const QString& method, const QVariantList& arguments) {
    return callDaemon(ipc::kVorndMonitorService, ipc::kVorndMonitorPath,
                      ipc::kVorndMonitorInterface, method, arguments);
}

// The real daemon with a store whose one script was due two minutes ago, and the engine
// install put beside it replaced by a script that notes its arguments.
struct ScheduledRunDaemonTest : test::DaemonProgramFixture {
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        startedWith = users.filePath(QStringLiteral("engine.calls"));
        // Each start appends a line, so comparing the whole file with one line also notices a
        // second start made by then.
        const QString engine = root.writeFile(QStringLiteral("var/lib/vorn/vorn-engine"),
                                              "#!/bin/sh\necho \"$1 $2\" >> '" +
                                                  test::nativePath(startedWith) + "'\n");
        ASSERT_TRUE(QFile::setPermissions(
            engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        makeStoreWithDueScript();
        startDaemon();
    }
    void TearDown() override { stopDaemon(); }
    void makeStoreWithDueScript() {
        storePath = users.makeFolder(QStringLiteral("root")) + QStringLiteral("/Vorn6Pro.vorndata");
        scriptUUID = addDueScript(storePath, QStringLiteral("Photos"));
    }
    // Empty also when the file doesn't exist yet, which is how the tests recognize that no engine
    // has started.
    QString engineCalls() const {
        QFile file(startedWith);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    test::TempDir users;
    QString startedWith;
    QString storePath;
    QString scriptUUID;
};

} // namespace

TEST_F(ScheduledRunDaemonTest, ADueScriptRunsOnceTheApplicationHasRegisteredItself) {
    callMonitor(ipc::kRegisterStoreLocationMethod, {storePath});
    callMonitor(ipc::kRefreshStoreAtPathMethod, {storePath});
    // Nothing runs while no application has registered its location.
    QThread::msleep(1500);
    // An absence can't be waited for, so the pause above gives a run started too early 1.5 seconds
    // to write its line.
    EXPECT_EQ(engineCalls(), QString());

    callMonitor(ipc::kRegisterAppLocationMethod, {users.path()});
    const QDeadlineTimer deadline(30'000);
    while (engineCalls().isEmpty() && !deadline.hasExpired())
        QThread::msleep(100);
    EXPECT_EQ(engineCalls(), QStringLiteral("%1 %2\n").arg(storePath, scriptUUID))
        << daemon.readAllStandardError().toStdString();
}

TEST_F(ScheduledRunDaemonTest, AnotherUsersClaimToRunTheScriptDoesntKeepItFromRunning) {
    callMonitor(ipc::kRegisterStoreLocationMethod, {storePath});
    callMonitor(ipc::kRefreshStoreAtPathMethod, {storePath});
    // An ordinary user's process says it runs root's script, and stays, so that the scheduler
    // would take the script for running for as long as it lives.
    QProcess claimer;
    claimer.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), QStringLiteral(VORN_IPC_TEST_PEER),
                   QStringLiteral("claim-script"), scriptUUID});
    QByteArray said;
    const QDeadlineTimer ready(20'000);
    // The output is gathered over the rounds because "ready" may arrive in pieces. The loop also
    // ends when the process does, so a claimer that fails at once doesn't cost the full 20
    // seconds.
    while (!said.contains("ready") && !ready.hasExpired() &&
           claimer.state() != QProcess::NotRunning) {
        claimer.waitForReadyRead(100);
        said += claimer.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("ready"))
        << said.toStdString() << claimer.readAllStandardError().toStdString();
    EXPECT_FALSE(said.contains("accepted")) << said.toStdString();

    // Done only now, so that the claim has been made before the script can be started.
    callMonitor(ipc::kRegisterAppLocationMethod, {users.path()});
    const QDeadlineTimer deadline(30'000);
    while (engineCalls().isEmpty() && !deadline.hasExpired())
        QThread::msleep(100);
    EXPECT_EQ(engineCalls(), QStringLiteral("%1 %2\n").arg(storePath, scriptUUID))
        << daemonLog().toStdString();
    // The claimer has to live until the run has been seen; ended earlier, it would no longer test
    // a claim whose process is still there.
    claimer.kill();
    claimer.waitForFinished();
}

TEST_F(ScheduledRunDaemonTest, TheStatusServiceAnswersItsVersionAndTheWakeFlag) {
    const QDBusMessage version =
        callDaemon(ipc::kVorndStatusService, ipc::kVorndStatusPath, ipc::kVorndStatusInterface,
                   QStringLiteral("versionString"));
    ASSERT_EQ(version.type(), QDBusMessage::ReplyMessage) << version.errorMessage().toStdString();
    // With no argument in the reply, value(0) is an invalid variant and its text is empty, so the
    // comparison fails without reading past the list.
    EXPECT_EQ(version.arguments().value(0).toString(), QStringLiteral("6.5.6"));

    callDaemon(ipc::kVorndStatusService, ipc::kVorndStatusPath, ipc::kVorndStatusInterface,
               QStringLiteral("setWakeOnSchedule"), {true});
    // The flag is kept as a file, which must exist by the time the call has been answered.
    EXPECT_TRUE(QFile::exists(supportFolder() + QStringLiteral("/wake")));
    const QDBusMessage wake =
        callDaemon(ipc::kVorndStatusService, ipc::kVorndStatusPath, ipc::kVorndStatusInterface,
                   QStringLiteral("wakeOnSchedule"));
    EXPECT_TRUE(wake.arguments().value(0).toBool());
}

TEST_F(ScheduledRunDaemonTest, SigtermStopsTheDaemonCleanlyAndLeavesTheEngineItStartedRunning) {
    const QString pidFile = users.filePath(QStringLiteral("engine.pid"));
    // Replaces SetUp's engine before any run can start. The shell writes its own process id, and
    // exec then turns that same process into sleep, so the id stays right. If the test ends early,
    // the process is gone after 120 seconds.
    const QString engine = root.writeFile(QStringLiteral("var/lib/vorn/vorn-engine"),
                                          "#!/bin/sh\necho $$ > '" + test::nativePath(pidFile) +
                                              "'\nexec sleep 120\n");
    ASSERT_TRUE(QFile::setPermissions(
        engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    callMonitor(ipc::kRegisterStoreLocationMethod, {storePath});
    callMonitor(ipc::kRefreshStoreAtPathMethod, {storePath});
    callMonitor(ipc::kRegisterAppLocationMethod, {users.path()});
    pid_t enginePid = 0;
    const QDeadlineTimer deadline(30'000);
    while (enginePid <= 0 && !deadline.hasExpired()) {
        QThread::msleep(100);
        QFile file(pidFile);
        // The shell creates the file before it writes the id, so an empty file can be read here.
        // Its text converts to 0, which counts as no id yet, and the loop goes on.
        if (file.open(QIODevice::ReadOnly)) enginePid = file.readAll().trimmed().toInt();
    }
    ASSERT_GT(enginePid, 0) << daemonLog().toStdString();

    daemon.terminate();
    ASSERT_TRUE(daemon.waitForFinished(20'000));
    // A process that SIGTERM kills outright is reported as CrashExit, so NormalExit shows that the
    // daemon handled the signal and ended by itself.
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0) << daemonLog().toStdString();
    EXPECT_TRUE(daemonLog().contains(QStringLiteral("vornd stopping")));
    // Signal 0 delivers nothing and only asks whether the process exists. The real signal follows
    // only if it does, since nothing else would end the engine soon.
    const bool engineRuns = test::signalProcess(enginePid, 0);
    EXPECT_TRUE(engineRuns) << "the engine was stopped with the daemon";
    if (engineRuns) test::signalProcess(enginePid, SIGKILL);
}
