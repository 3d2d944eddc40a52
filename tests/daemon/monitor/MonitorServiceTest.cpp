/*
 * Drives the monitor's bus service as an engine would: calls go over the system bus, and the tests
 * then look at the reply and at what the FSMonitor, the registry and the recorded location hold.
 * SetUp starts the service before each test. callMonitor blocks for the answer, so the effects of
 * a call that replies can be checked as soon as it returns, while the one-way registration has to
 * be waited for.
 */
#include "daemon/monitor/MonitorService.h"

#include "MonitorTestSupport.h"
#include "core/ipc/BusNames.h"
#include "core/util/UniqueID.h"
#include "daemon/monitor/FSMonitor.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;

namespace {

// A connection of its own, so that calls reach the service through the bus as another
// process's would.
QDBusMessage callMonitor(const QString& method, const QVariantList& arguments) {
    // Qt returns the existing connection when the name is already in use, so later calls share one
    // "client".
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("client"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        ipc::kVorndMonitorService, ipc::kVorndMonitorPath, ipc::kVorndMonitorInterface, method);
    call.setArguments(arguments);
    // After 10 seconds without an answer this gives back an error message instead of hanging,
    // which is why the tests look at the reply's type.
    return client.call(call, QDBus::Block, 10000);
}

struct MonitorServiceTest : ::testing::Test {
    void SetUp() override {
        storePath = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
        rootPath = dir.makeFolder(QStringLiteral("root"));
        auto started = MonitorService::start(monitor, registry, application);
        ASSERT_TRUE(started.ok()) << started.error().toString().toStdString();
        service = std::move(*started);
        // The bus starts handing calls over once this thread's event loop has run.
        QCoreApplication::processEvents();
    }

    test::TempDir dir;
    QString storePath;
    QString rootPath;
    RecordingStoreRegistry registry;
    RecordingApplicationLocation application;
    test::TrustingMarks marks;
    FSMonitor monitor{registry, application, &marks};
    // Declared last and so destroyed first, before the monitor, registry and application it was
    // started with.
    std::unique_ptr<MonitorService> service;
    const QString rootUUID = QStringLiteral("2C8E4A17-9B3D-4F60-A5E2-71D0C6F9B384");
};

} // namespace

TEST_F(MonitorServiceTest, AnEngineGetsItsRootsStoreAndEndsItsRun) {
    const QString script = newUniqueID();
    QDBusMessage reply = callMonitor(ipc::kEnginePidRunningScriptMethod, {int(::getpid()), script});
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(monitor.scriptAlreadyRunning(script));

    reply = callMonitor(ipc::kStartNewRunWithRootMethod,
                        {rootUUID, int(::getpid()), storePath, rootPath});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString handed = reply.arguments().value(0).toString();
    EXPECT_TRUE(isCanonicalUuid(handed));
    EXPECT_TRUE(test::monitorStoreExists(handed, ::geteuid()));

    reply = callMonitor(ipc::kEngineFinishedWithPidMethod, {int(::getpid())});
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(monitor.scriptAlreadyRunning(script));
    // monitorStoreExists looks in both folders, so ending the run must have removed the handed
    // copy and left none with the daemon.
    EXPECT_FALSE(test::monitorStoreExists(handed, ::geteuid()));
}

TEST_F(MonitorServiceTest, ACallerNamingAnotherProcessGetsNoStore) {
    // Even a root caller: the store is handed only to the engine that runs the root.
    const QDBusMessage reply = callMonitor(ipc::kStartNewRunWithRootMethod,
                                           {rootUUID, int(::getppid()), storePath, rootPath});
    EXPECT_EQ(reply.errorName(), ipc::kMonitorRefusedError);
    EXPECT_TRUE(monitor.currentStoreUUID(rootUUID).isEmpty());
}

TEST_F(MonitorServiceTest, RegistrationsArePassedOn) {
    callMonitor(ipc::kRefreshStoreAtPathMethod, {storePath});
    callMonitor(ipc::kRegisterStoreLocationMethod, {storePath});
    // Whole lists are compared, so a path passed to the wrong one, or passed on twice, fails too.
    EXPECT_EQ(registry.refreshed(), QList<QString>{storePath});
    EXPECT_EQ(registry.registered(), QList<QString>{storePath});

    // One-way: nothing comes back, the location arrives a moment later.
    callMonitor(ipc::kRegisterAppLocationMethod, {QStringLiteral("/opt/vorn/bin/vorn-pro")});
    QElapsedTimer timer;
    timer.start();
    // This thread sleeps without running events, so the wait relies on the call being taken on
    // another thread. If nothing arrives in 10 seconds, the check below fails on an empty
    // location.
    while (application.applicationLocation().isEmpty() && timer.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_EQ(application.applicationLocation(), QStringLiteral("/opt/vorn/bin/vorn-pro"));
}

TEST_F(MonitorServiceTest, ASecondMonitorCantTakeTheName) {
    FSMonitor second(registry, application, &marks);
    // The service from SetUp still holds the name, so this start has to fail.
    EXPECT_FALSE(MonitorService::start(second, registry, application).ok());
}
