/*
 * Switches the shared standard defaults from a program's own file to one named by path and back,
 * and checks that reads follow.
 */
#include "core/util/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(UserDefaultsFile, TheStandardDefaultsCanComeFromAFileByPathWhateverHomeSays) {
    test::TempDir dir;
    const QString file =
        dir.writeFile(QStringLiteral("owner/Vorn Engine.conf"), "[General]\nIgnoreXattrs=YES\n");
    UserDefaults::setStandardProgram(QStringLiteral("Vorn Engine"));
    // The key must not be set in the program's own file, or the YES below would not prove which
    // file was read.
    EXPECT_FALSE(UserDefaults::standard().hasExplicitValue(QStringLiteral("IgnoreXattrs")));

    UserDefaults::setStandardFile(file);
    EXPECT_EQ(UserDefaults::standard().filePath(), file);
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("IgnoreXattrs")));

    // Naming the program again goes back to the program's own file.
    UserDefaults::setStandardProgram(QStringLiteral("Vorn Engine"));
    EXPECT_NE(UserDefaults::standard().filePath(), file);
}
