#include "core/util/Error.h"
#include "core/util/Result.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vorn;

TEST(Error, CarriesDomainCodeAndErrorLoc) {
    const Error e = Error::vorn(42, QStringLiteral("11111111-2222-3333-4444-555555555555"),
                                QStringLiteral("Something broke"))
                        .with(QStringLiteral("path"), QStringLiteral("/a/b"));
    EXPECT_EQ(e.domain(), QStringLiteral("org.vorn"));
    EXPECT_EQ(e.code(), 42);
    EXPECT_EQ(e.errorLoc(), QStringLiteral("11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(e.userInfo().value(QStringLiteral("errorLoc")).toString(), e.errorLoc());
    EXPECT_EQ(e.userInfo().value(QStringLiteral("path")).toString(), QStringLiteral("/a/b"));
    EXPECT_TRUE(e.toString().contains(QStringLiteral("Something broke")));
}

TEST(Error, PosixErrorNamesTheSystemReason) {
    errno = ENOENT;
    const Error e = Error::fromErrno(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000"),
                                     QStringLiteral("open"));
    EXPECT_EQ(e.domain(), errorDomain::posix);
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("open: ")));
}

TEST(Result, HoldsValueOrError) {
    Result<int> good = 7;
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 7);
    EXPECT_THROW(good.error(), InternalErrorException);

    Result<int> bad = Error::vorn(1, QStringLiteral("loc"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code(), 1);
    EXPECT_THROW(bad.value(), InternalErrorException);

    Status done;
    EXPECT_TRUE(done.ok());
    Status failed = Error::posix(EACCES, QStringLiteral("loc"));
    EXPECT_EQ(failed.error().code(), EACCES);
}

TEST(InternalError, AssertionRaisesTheInternalException) {
    EXPECT_THROW(VORN_ASSERT(1 == 2, "numbers disagree"), InternalErrorException);
    EXPECT_STREQ(InternalErrorException::kName, "VornInternalErrorException");
}
