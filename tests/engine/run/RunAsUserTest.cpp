/*
 * Checks that the process takes on an account's effective user, group and supplementary groups,
 * and gets its own back.
 */
#include "engine/run/RunAsUser.h"
#include "support/Skip.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>
#include <vector>

using namespace vorn;

namespace {

// The first call, with size 0, only asks for the count. The second fills the list, which is then
// cut to the number really written. A failure gives -1, which becomes an empty list.
std::vector<gid_t> currentGroups() {
    std::vector<gid_t> groups(std::size_t(std::max(0, ::getgroups(0, nullptr))));
    groups.resize(std::size_t(std::max(0, ::getgroups(int(groups.size()), groups.data()))));
    return groups;
}

} // namespace

TEST(RunAsUser, TheAccountsUserGroupAndGroupsAreTakenAndGivenBack) {
    VORN_SKIP_UNLESS_ROOT();
    // Kept from before the switch, since taking the account replaces the whole list.
    const std::vector<gid_t> ownGroups = currentGroups();
    ASSERT_TRUE(engine::takeRunAsUser(65534).ok());
    EXPECT_EQ(::geteuid(), 65534u);
    EXPECT_EQ(::getegid(), 65534u);
    EXPECT_EQ(currentGroups(), std::vector<gid_t>{65534});
    EXPECT_EQ(::getuid(), 0u); // the real user stays, so the run can come back

    ASSERT_TRUE(engine::returnToRealUser().ok());
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(::getegid(), 0u);
    EXPECT_EQ(currentGroups(), ownGroups);
}

TEST(RunAsUser, AUserIdWithoutAnAccountIsRefusedAndChangesNothing) {
    // This test also runs without root, so the ids are compared with their earlier values and not
    // with 0.
    const uid_t before = ::geteuid();
    const gid_t groupBefore = ::getegid();
    const Status taken = engine::takeRunAsUser(3'999'999);
    EXPECT_FALSE(taken.ok());
    EXPECT_EQ(::geteuid(), before);
    EXPECT_EQ(::getegid(), groupBefore);
}
