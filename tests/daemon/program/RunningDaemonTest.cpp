/*
 * Tests how the running daemon registers and refreshes stores, including one of another user's and
 * one that has vanished. The fixture makes two stores while it is constructed, and SetUp then
 * starts the daemon. Calls go over the system bus, and their effects are read from the daemon's
 * list of known stores and from its log. Because refreshes outlast their calls, a test waits for
 * their log lines before it stops the daemon and examines the whole log.
 */
#include "DaemonProgramFixture.h"

#include "core/ipc/BusNames.h"
#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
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

#include <unistd.h>

using namespace vorn;

namespace {

// Saves one script without giving it a schedule, and returns the store's path. Failures are noted
// with EXPECT because the fatal ASSERT macros need a function that returns void.
QString makeStore(const test::TempDir& dir, const QString& folder, const QString& scriptName) {
    const QString path = dir.makeFolder(folder) + QStringLiteral("/Vorn6Pro.vorndata");
    auto opened = store::ObjectStore::open(path, model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadWriteCreate);
    EXPECT_TRUE(opened.ok());
    auto context = store::ObjectContext::create(*opened);
    EXPECT_TRUE(context.ok());
    (*context)->insertAs<model::RunScript>(QStringLiteral("RunScript"))->setName(scriptName);
    EXPECT_TRUE((*context)->save().ok());
    return path;
}

// Hands back error replies and timeouts unchecked; a caller that cares must look at the reply's
// type.
QDBusMessage callMonitor(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        ipc::kVorndMonitorService, ipc::kVorndMonitorPath, ipc::kVorndMonitorInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call, QDBus::Block, 10'000);
}

// The real daemon with no argument, on the tests' private system bus, stopped at the end.
struct RunningDaemonTest : test::DaemonProgramFixture {
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        startDaemon();
    }
    void TearDown() override { stopDaemon(); }
    // What the daemon logged, once it has stopped.
    QString stoppedDaemonLog() {
        // The framework calls TearDown again after the test, which is fine since stopDaemon acts
        // only on a running daemon.
        TearDown();
        return daemonLog();
    }
    QStringList knownStores() const {
        QFile file(supportFolder() + QStringLiteral("/Known Stores"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList found;
        const QByteArray bytes = file.readAll();
        // Searches the raw bytes instead of parsing the file. The result follows the order of this
        // list, not that of the file.
        for (const QString& path : {mine, theirs})
            if (bytes.contains(path.toUtf8())) found.append(path);
        return found;
    }

    test::TempDir users;
    QString mine = makeStore(users, QStringLiteral("root"), QStringLiteral("Photos"));
    QString theirs = makeStore(users, QStringLiteral("nobody"), QStringLiteral("Mail"));
};

} // namespace

TEST_F(RunningDaemonTest, RegistersOnlyTheCallersOwnStoreAndReloadsIt) {
    ASSERT_EQ(::chown(test::nativePath(theirs).constData(), test::kNobody, test::kNobody), 0);
    for (const QString& path : {mine, theirs}) {
        const QDBusMessage reply = callMonitor(QStringLiteral("registerStoreLocation"), {path});
        // A refused registration is answered with an ordinary reply too; the refusal shows only in
        // the list and the log.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(knownStores(), QStringList{mine});

    // Refreshes are made after the call has been answered, on a thread of their own.
    for (const QString& path : {mine, theirs})
        callMonitor(QStringLiteral("refreshStoreAtPath"), {path});
    EXPECT_TRUE(waitForDaemonLog(QStringLiteral("Reloaded store from ") + mine));
    EXPECT_TRUE(waitForDaemonLog(QStringLiteral("%1 isn't a registered store").arg(theirs)));
    const QString log = stoppedDaemonLog();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Refused to register the store %1 for uid 0").arg(theirs)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Reloaded store from ") + mine));
    // "Reloaded" alone doesn't prove that the store could be read, as the daemon logs it after a
    // failed reading as well.
    EXPECT_FALSE(log.contains(QStringLiteral("Couldn't create a manager from ") + mine));
    EXPECT_TRUE(log.contains(QStringLiteral("%1 isn't a registered store").arg(theirs)));
}

TEST_F(RunningDaemonTest, AStoreDeletedWhileTheDaemonWasDownIsReportedAndTheDaemonRunsOn) {
    callMonitor(QStringLiteral("registerStoreLocation"), {mine});
    TearDown();
    QFile::remove(mine);

    // The path isn't registered again: the new daemon must know it from the list its predecessor
    // saved, or the refresh would be turned down as unregistered.
    startDaemon();
    callMonitor(QStringLiteral("refreshStoreAtPath"), {mine});
    EXPECT_TRUE(waitForDaemonLog(QStringLiteral("Reloaded store from ") + mine));
    EXPECT_EQ(daemon.state(), QProcess::Running);
    const QString log = stoppedDaemonLog();
    EXPECT_TRUE(log.contains(QStringLiteral("VornStoreManager: store didn't exist: ") + mine))
        << log.toStdString();
}
