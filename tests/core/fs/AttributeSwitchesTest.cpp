/*
 * Checks that attribute switches are read from a defaults store, where registered values serve
 * only as a fallback for those set explicitly.
 */
#include "core/fs/AttributeSwitches.h"

#include "core/util/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::fs;

TEST(AttributeSwitches, ReadFromTheDefaultsWithExplicitValuesWinning) {
    test::TempDir dir;
    auto defaults = UserDefaults::atPath(dir.filePath(QStringLiteral("Engine.conf")));
    EXPECT_EQ(AttributeSwitches::fromDefaults(*defaults), AttributeSwitches());

    AttributeSwitches fromSettings;
    fromSettings.ignoreXattrs = true;
    fromSettings.dontSetOwners = true;
    registerAttributeDefaults(*defaults, fromSettings);
    // Overrides the true registered just above, so dontSetOwners must read false, while
    // ignoreXattrs, with no explicit value, keeps its registered true. The strings NO and YES have
    // to be understood as booleans.
    defaults->setValue(QStringLiteral("DontSetOwners"), QStringLiteral("NO"));
    defaults->setValue(QStringLiteral("ExcludeFinderInfoXattr"), QStringLiteral("YES"));

    const AttributeSwitches s = AttributeSwitches::fromDefaults(*defaults);
    EXPECT_TRUE(s.ignoreXattrs);
    EXPECT_FALSE(s.dontWriteACLs);
    EXPECT_FALSE(s.dontSetOwners);
    EXPECT_TRUE(s.excludeFinderInfoXattr);
}
