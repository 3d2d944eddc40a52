#include "core/ipc/DaemonConnection.h"

#include "core/util/Paths.h"
#include "support/Skip.h"

#include "PeerProcess.h"

#include <QDir>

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
    EXPECT_FALSE(vorndMonitor().has_value());

    daemon.kill();
    // The bus drops a dead peer's names a moment after the process is gone.
    QElapsedTimer timer;
    timer.start();
    while (vorndStatusServer().has_value() && timer.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(vorndStatusServer().has_value());
}

TEST(DaemonConnection, StoreFolderIsMadeForEveryUserOnFirstUse) {
    VORN_SKIP_UNLESS_ROOT();
    QDir(paths::systemSupportFolder()).removeRecursively();
    const QString uuid = QStringLiteral("74F27DE7-E9AF-4754-85F4-DC4D5E958302");
    const Result<QString> path = monitorDataStorePathForStoreUUID(uuid);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.value(), monitorDataFolder() + QLatin1Char('/') + uuid);
    EXPECT_TRUE(monitorDataFolder().startsWith(paths::systemSupportFolder()));

    struct stat st {};
    ASSERT_EQ(::stat(monitorDataFolder().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    ASSERT_EQ(::stat(paths::systemSupportFolder().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // A folder that is there already is left as it is.
    ::chmod(monitorDataFolder().toLocal8Bit().constData(), 0700);
    ASSERT_TRUE(monitorDataStorePathForStoreUUID(uuid).ok());
    ASSERT_EQ(::stat(monitorDataFolder().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(DaemonConnection, StoreUUIDMustBeAPlainFileName) {
    for (const QString& bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../auth"),
          QStringLiteral("a/b"), QStringLiteral("/etc/passwd")}) {
        const Result<QString> path = monitorDataStorePathForStoreUUID(bad);
        ASSERT_FALSE(path.ok()) << bad.toStdString();
        EXPECT_EQ(path.error().code(), EINVAL);
    }
}
