/*
 * Looks up the daemon's monitor and status services on the bus, and computes where the daemon
 * keeps stores on disk. A lookup answers an empty optional when nobody serves the name, so the
 * first test relies on no daemon running; the second starts a peer process that plays the status
 * service, calls it, then kills it. The last two tests only compute paths and check which names
 * are refused.
 */
#include "core/ipc/DaemonConnection.h"

#include "core/util/Paths.h"
#include "support/Skip.h"

#include "PeerProcess.h"

#include <QDir>
#include <QFileInfo>

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::ipc;

TEST(DaemonConnection, AbsentDaemonAnswersNothing) {
    EXPECT_FALSE(vorndMonitor().has_value());
    EXPECT_FALSE(vorndStatusServer().has_value());
}

TEST(DaemonConnection, RunningStatusServiceIsReachedOnTheSystemBus) {
    test::PeerProcess daemon({QStringLiteral("fake-vornd-status")});
    ASSERT_TRUE(daemon.waitUntilReady()) << daemon.standardError().toStdString();
    const std::optional<RemoteService> status = vorndStatusServer();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->callFor<QString>(QStringLiteral("versionString")).value(),
              QStringLiteral("6.5.6"));
    // The peer serves the status name alone, so a lookup that mixed up the two services would show
    // here.
    EXPECT_FALSE(vorndMonitor().has_value());

    daemon.kill();
    // The bus drops a dead peer's names a moment after the process is gone.
    QElapsedTimer timer;
    timer.start();
    // The lookup is repeated because the name outlives the process briefly. After 5000 ms the loop
    // gives up and the expectation below fails, so the test can't hang.
    while (vorndStatusServer().has_value() && timer.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(vorndStatusServer().has_value());
}

TEST(DaemonConnection, EachStoreOwnerHasAFolderOfStores) {
    const QString uuid = QStringLiteral("74F27DE7-E9AF-4754-85F4-DC4D5E958302");
    EXPECT_TRUE(monitorDataFolder().startsWith(paths::systemSupportFolder()));
    EXPECT_EQ(monitorDataUserFolder(1000), monitorDataFolder() + QStringLiteral("/1000"));
    const Result<QString> path = monitorDataStorePathForStoreUUID(uuid, 1000);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.value(), monitorDataUserFolder(1000) + QLatin1Char('/') + uuid);
    // Nothing is made by the engine's side: the daemon makes the folders.
    EXPECT_FALSE(QFileInfo::exists(monitorDataFolder()));
}

TEST(DaemonConnection, StoreUUIDMustBeAPlainFileName) {
    // Joined to a user's folder, these would name the folder itself, its parent, or a path nested
    // deeper or elsewhere, so each is refused with EINVAL before a path is built.
    for (const QString& bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../auth"),
          QStringLiteral("a/b"), QStringLiteral("/etc/passwd")}) {
        const Result<QString> path = monitorDataStorePathForStoreUUID(bad, 0);
        ASSERT_FALSE(path.ok()) << bad.toStdString();
        EXPECT_EQ(path.error().code(), EINVAL);
    }
}
