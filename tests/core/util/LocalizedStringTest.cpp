#include "core/util/LocalizedString.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(LocalizedString, ObjectFormatsTakeTheirTextsInOrder) {
    EXPECT_EQ(localizedObjectFormat("%@ on %@",
                                    {QStringLiteral("Documents"), QStringLiteral("Backup Disk")}),
              QStringLiteral("Documents on Backup Disk"));
    // A text that holds "%@" itself is not formatted again; missing texts are empty.
    EXPECT_EQ(localizedObjectFormat("Mounting %@", {QStringLiteral("50%@home")}),
              QStringLiteral("Mounting 50%@home"));
    EXPECT_EQ(localizedObjectFormat("%@ and %@", {QStringLiteral("one")}),
              QStringLiteral("one and "));
    EXPECT_EQ(localizedObjectFormat("100%", {}), QStringLiteral("100%"));
}
