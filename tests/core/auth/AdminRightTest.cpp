/*
 * Checks that root holds the admin right, while nobody, an unknown account and an empty name do
 * not.
 */
#include "core/auth/AdminRight.h"

#include <gtest/gtest.h>

using vorn::auth::userHasAdminRight;

TEST(AdminRight, RootAndOnlyAdministratorsHoldIt) {
    EXPECT_TRUE(userHasAdminRight(QStringLiteral("root")));
    EXPECT_FALSE(userHasAdminRight(QStringLiteral("nobody")));
    EXPECT_FALSE(userHasAdminRight(QStringLiteral("no-such-account-anywhere")));
    EXPECT_FALSE(userHasAdminRight(QString()));
}
