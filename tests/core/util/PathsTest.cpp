#include "core/util/Paths.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(Paths, EverySystemPathIsUnderTheSystemRoot) {
    const QString root = qEnvironmentVariable("VORN_SYSTEM_ROOT");
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(paths::systemSupportFolder(), root + QStringLiteral("/var/lib/vorn"));
    EXPECT_EQ(paths::systemdUnitFolder(), root + QStringLiteral("/etc/systemd/system"));
    EXPECT_EQ(paths::runtimeFolder(), root + QStringLiteral("/run/vorn"));
    // The test environment's XDG folders lie inside the root already.
    ASSERT_TRUE(qEnvironmentVariable("XDG_DATA_HOME").startsWith(root + QLatin1Char('/')));
    EXPECT_EQ(paths::userSupportFolder(),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vorn"));
    EXPECT_EQ(paths::defaultStorePath(),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vorn/Vorn6Pro.vorndata"));
}

TEST(Paths, AUserFolderIsPlacedUnderTheSystemRootOnceAndNeverTwice) {
    const QString root = qEnvironmentVariable("VORN_SYSTEM_ROOT");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const struct {
        QString dataHome;
        QString supportFolder;
    } cases[] = {
        {root + QStringLiteral("/home/data"), root + QStringLiteral("/home/data/Vorn")},
        {root + QStringLiteral("/x/../home/data"), root + QStringLiteral("/home/data/Vorn")},
        {QStringLiteral("/home/zoe/.local/share"),
         root + QStringLiteral("/home/zoe/.local/share/Vorn")},
        // A sibling whose name only begins like the root's is outside it.
        {root + QStringLiteral("-other/data"), root + root + QStringLiteral("-other/data/Vorn")},
        {root, root + QStringLiteral("/Vorn")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataHome.toStdString());
        qputenv("XDG_DATA_HOME", c.dataHome.toLocal8Bit());
        EXPECT_EQ(paths::userSupportFolder(), c.supportFolder);
    }
    qputenv("XDG_DATA_HOME", saved);
}

TEST(Paths, WithoutSystemRootPathsAreTheRealOnes) {
    const QByteArray saved = qgetenv("VORN_SYSTEM_ROOT");
    qunsetenv("VORN_SYSTEM_ROOT");
    EXPECT_EQ(paths::systemSupportFolder(), QStringLiteral("/var/lib/vorn"));
    EXPECT_EQ(paths::systemdUnitFolder(), QStringLiteral("/etc/systemd/system"));
    qputenv("VORN_SYSTEM_ROOT", saved);
}

TEST(Paths, ProgramsAreFoundInTheBuildTreeLayout) {
    // Test binaries sit in <build>/tests, so the prefix is the build folder.
    EXPECT_EQ(paths::installPrefix(), qEnvironmentVariable("VORN_BUILD_DIR"));
    EXPECT_TRUE(paths::engineExecutable().endsWith(QStringLiteral("/libexec/vorn/vorn-engine")));
    EXPECT_TRUE(paths::applicationExecutable().endsWith(QStringLiteral("/bin/vorn-pro")));
}
