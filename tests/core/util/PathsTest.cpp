#include "core/util/Paths.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(Paths, EverySystemPathIsUnderTheSystemRoot) {
    const QString root = qEnvironmentVariable("VORN_SYSTEM_ROOT");
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(paths::systemSupportFolder(), root + QStringLiteral("/var/lib/vorn"));
    EXPECT_EQ(paths::systemdUnitFolder(), root + QStringLiteral("/etc/systemd/system"));
    EXPECT_EQ(paths::runtimeFolder(), root + QStringLiteral("/run/vorn"));
    EXPECT_TRUE(paths::userSupportFolder().startsWith(root));
    EXPECT_TRUE(paths::userSupportFolder().endsWith(qEnvironmentVariable("XDG_DATA_HOME") +
                                                    QStringLiteral("/Vorn")));
    EXPECT_TRUE(paths::defaultStorePath().endsWith(QStringLiteral("/Vorn/Vorn6Pro.vorndata")));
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
