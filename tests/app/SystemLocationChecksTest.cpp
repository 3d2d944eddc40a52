#include "AppTestSupport.h"

#include "app/base/LoginName.h"
#include "app/base/SystemLocationChecks.h"
#include "core/auth/AuthFile.h"
#include "support/Skip.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct SystemLocationChecks : AppFixture {
    void TearDown() override {
        if (::geteuid() == 0) {
            EXPECT_TRUE(auth::setUserHasAuth(app::loginName(), false).ok());
            EXPECT_TRUE(auth::setAllUsersHaveAuth(false).ok());
        }
        AppFixture::TearDown();
    }
    app::SystemLocationChecks checks;
};

} // namespace

TEST_F(SystemLocationChecks, TheAuthFileSaysWhoseScriptsMayRunAsRoot) {
    VORN_SKIP_UNLESS_ROOT();
    const QString me = app::loginName();
    ASSERT_FALSE(me.isEmpty());
    const struct {
        const char* what;
        bool user;
        bool everyone;
        bool allowed;
    } cases[] = {
        {"nobody", false, false, false},
        {"the user", true, false, true},
        {"everyone", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(auth::setUserHasAuth(me, c.user).ok());
        ASSERT_TRUE(auth::setAllUsersHaveAuth(c.everyone).ok());
        EXPECT_EQ(checks.mayRunAsRoot(), c.allowed);
    }
}

TEST_F(SystemLocationChecks, ALocalFolderIsOnNoServerAndAServerPathCarriesItsCredentials) {
    EXPECT_FALSE(checks.networkVolumeFor(dir.path()).has_value());
    EXPECT_FALSE(checks.networkVolumeFor(dir.filePath(QStringLiteral("gone"))).has_value());
    EXPECT_EQ(checks.serverLocationURL(QStringLiteral("smb"), QStringLiteral("me@home"),
                                       QStringLiteral("se cret"), QStringLiteral("nas.local"),
                                       QStringLiteral("data/Photos 2024")),
              QUrl(QStringLiteral("smb://me%40home:se%20cret@nas.local/data/Photos%202024")));
}
