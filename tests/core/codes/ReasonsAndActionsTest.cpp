/*
 * Pins the texts for reason codes and for planned actions, two lookups from a number to a phrase.
 * They treat numbers without a text of their own differently: a reason admits that it is unknown
 * and shows the code, while the action numbers tried here read as a copy.
 */
#include "core/codes/ActionTexts.h"
#include "core/codes/Reasons.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(Reasons, KnownAndUnknownCodes) {
    EXPECT_EQ(stringForReason(reason::kUnknown), QStringLiteral("Unknown"));
    EXPECT_EQ(stringForReason(reason::kExcludedByRule), QStringLiteral("Excluded by rule"));
    EXPECT_EQ(stringForReason(reason::kInSynch), QStringLiteral("Item already in synch"));
    EXPECT_EQ(stringForReason(reason::kCouldntScanAllCopies),
              QStringLiteral("Couldn't scan all copies (see log)"));
    EXPECT_EQ(stringForReason(-1), QStringLiteral("Unknown reason code (-1)"));
    EXPECT_EQ(stringForReason(reason::kNameUnusable),
              QStringLiteral("Name can't be used on every root (see log)"));
    EXPECT_EQ(stringForReason(reason::kChangedWithinTolerance),
              QStringLiteral("Changed on both sides within the date tolerance"));
    EXPECT_EQ(stringForReason(reason::kStoredUnencrypted),
              QStringLiteral("Stored unencrypted in an encrypted folder"));
    EXPECT_EQ(stringForReason(reason::kStoredEncrypted),
              QStringLiteral("Stored encrypted in a folder no longer encrypted"));
    // Like -1 above, 22 has no text, so its number is shown. Giving that code a meaning means
    // changing this line.
    EXPECT_EQ(stringForReason(22), QStringLiteral("Unknown reason code (22)"));
}

TEST(ActionTexts, CopiesByRootIndexReadAsCopy) {
    EXPECT_EQ(descriptionForAction(0), QStringLiteral("Nothing"));
    // 0 and 6 have texts of their own, while the copies tested below lie on both sides of 6, so no
    // single threshold separates the two groups.
    EXPECT_EQ(descriptionForAction(6), QStringLiteral("Directory"));
    EXPECT_EQ(descriptionForAction(3), QStringLiteral("Copy"));
    EXPECT_EQ(descriptionForAction(97), QStringLiteral("Copy")); // a copy from the fourth root
    EXPECT_EQ(descriptionForAction(100), QStringLiteral("Copy"));
    EXPECT_EQ(descriptionForAction(7), QStringLiteral("Copy"));
}
