/*
 * Checks reading and writing extended attributes on real files, plus the desktop comment stored in
 * one of them. Most tests plant attributes with the test support helpers, go through xattrsAtPath
 * or setXattrsAtPath, and compare the outcome, so reader and writer are each checked without
 * relying on the other. Tests that plant user.* attributes skip where the file system takes none.
 * Failures are told apart by the fixed location string each error carries.
 */
#include "core/fs/Xattrs.h"

#include "FsTestSupport.h"
#include "core/fs/FinderComment.h"
#include "core/fs/XattrNames.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::fs;

namespace {
std::string sv(const QByteArray& b) {
    return b.toStdString();
}
} // namespace

TEST(Xattrs, ForkAndForeignSecurityAttributesReadAsNothing) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("f"), "data");
    test::setXattr(file, "user.com.apple.ResourceFork", "fork");
    test::setXattr(file, "user.com.apple.system.Security", "acl");
    // Both attributes are on the file, yet the read must succeed with an empty set: they are left
    // out, not reported as an error.
    auto set = xattrsAtPath(file, {});
    ASSERT_TRUE(set.ok()) << set.error().toString().toStdString();
    EXPECT_TRUE(set->isEmpty());
}

TEST(Xattrs, ReadsEveryPlainAttributeWhole) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("f"), "data");
    // More names than the first read of the list takes, so the reader must grow and read again.
    for (int i = 0; i < 40; ++i)
        test::setXattr(file,
                       QStringLiteral("user.a-rather-long-attribute-name-number-%1")
                           .arg(i)
                           .toUtf8()
                           .constData(),
                       QByteArray::number(i));
    test::setXattr(file, "user.empty", QByteArray());
    test::setXattr(file, "user.com.apple.FinderInfo", QByteArray(32, '\1'));
    auto set = xattrsAtPath(file, {});
    ASSERT_TRUE(set.ok()) << set.error().toString().toStdString();
    // 40 numbered names, the empty one and FinderInfo make 42. An attribute with an empty value
    // counts as present and must not be dropped.
    EXPECT_EQ(set->size(), 42u);
    EXPECT_EQ(set->value("user.a-rather-long-attribute-name-number-39"), "39");
    EXPECT_EQ(set->value("user.empty"), "");

    // The same file is read again with only this switch changed, so the missing FinderInfo can be
    // due to nothing else.
    AttributeSwitches excluding;
    excluding.excludeFinderInfoXattr = true;
    auto withoutFinderInfo = xattrsAtPath(file, excluding);
    ASSERT_TRUE(withoutFinderInfo.ok());
    EXPECT_FALSE(withoutFinderInfo->contains(xattrName::kFinderInfo));
}

// ext4 keeps values within one block; tmpfs takes them up to 64 KiB.
TEST(Xattrs, ReadsValuesLargerThanTheFirstOffer) {
    char pattern[] = "/dev/shm/vorn-xattr-XXXXXX";
    if (!mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
    const QString folder = QString::fromLocal8Bit(pattern);
    const QString file = folder + QStringLiteral("/f");
    QFile(file).open(QIODevice::WriteOnly);
    // The answer is kept rather than skipping here, because GTEST_SKIP returns at once and would
    // leave the file and folder behind in /dev/shm.
    const bool supported = test::supportsUserXattrs(folder);
    const QByteArray big(60000, 'x');
    if (supported) test::setXattr(file, "user.big", big);
    auto set = xattrsAtPath(file, {});
    // Cleaning up comes before the checks, since a failed ASSERT also leaves the function. The set
    // already holds what was read, so the file is no longer needed.
    QFile::remove(file);
    rmdir(pattern);
    if (!supported) GTEST_SKIP() << "tmpfs takes no user.* attributes here";
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(set->value("user.big"), sv(big));
}

TEST(Xattrs, WritingAddsAndReplacesButRemovesNothing) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("f"), "data");
    test::setXattr(file, "user.kept", "old");
    test::setXattr(file, "user.replaced", "old");
    // Writing an empty set succeeds and leaves both attributes, so a caller that wants one gone
    // has to remove it by other means.
    ASSERT_TRUE(setXattrsAtPath(file, XattrSet(), {}).ok());
    EXPECT_EQ(test::xattrNames(file), QStringList({"user.kept", "user.replaced"}));

    XattrSet set;
    set.set("user.replaced", "new");
    set.set("user.added", "new");
    // This name and the security one are passed over silently: the write still reports success,
    // and neither shows up in the list afterwards.
    set.set("user.com.apple.ResourceFork", "never as an attribute");
    set.set("security.selinux", "never");
    ASSERT_TRUE(setXattrsAtPath(file, set, {}).ok());
    EXPECT_EQ(test::xattrNames(file), QStringList({"user.added", "user.kept", "user.replaced"}));
    EXPECT_EQ(test::xattr(file, "user.replaced"), QByteArray("new"));
}

TEST(Xattrs, FinderInfoThatCantBeWrittenIsNoFailure) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    // A pipe takes no user.* attributes at all.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    XattrSet finderInfoOnly;
    finderInfoOnly.set(xattrName::kFinderInfo, std::string(32, '\0'));
    // The refusal is forgiven for FinderInfo alone. The next write, to the same pipe with an
    // ordinary name, must fail and say which attribute it was.
    EXPECT_TRUE(setXattrsAtPath(fifo, finderInfoOnly, {}).ok());

    XattrSet plain;
    plain.set("user.other", "x");
    Status refused = setXattrsAtPath(fifo, plain, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().errorLoc(), QStringLiteral("10F724BC-095D-436F-899D-0F7344ACF1C2"));
    EXPECT_EQ(refused.error().userInfo().value(QStringLiteral("attributeName")).toString(),
              QStringLiteral("user.other"));
}

TEST(Xattrs, ListFailureNamesItsSite) {
    auto set = xattrsAtPath(QStringLiteral("/nonexistent/vorn/file"), {});
    ASSERT_FALSE(set.ok());
    // The system's errno is passed on as the error code, here for a path whose folders don't exist
    // either.
    EXPECT_EQ(set.error().code(), ENOENT);
    EXPECT_EQ(set.error().errorLoc(), QStringLiteral("4C62935B-2A3A-4FB7-8A44-B1C26909C8EE"));
}

TEST(Xattrs, NeverFollowAFinalLink) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString target = dir.writeFile(QStringLiteral("target"), "data");
    test::setXattr(target, "user.target", "t");
    const QString link = dir.filePath(QStringLiteral("link"));
    // The target is relative, so it resolves within the link's own folder. A read that followed
    // the link would find user.target, and the empty set shows that it stopped at the link.
    ASSERT_EQ(symlink("target", QFile::encodeName(link).constData()), 0);
    auto set = xattrsAtPath(link, {});
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(set->isEmpty());
}

TEST(FinderComment, ReadsTheDesktopCommentAttribute) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("f"), "data");
    auto none = finderCommentAtPath(file);
    ASSERT_TRUE(none.ok());
    // No comment is a success with an empty string, unlike the missing file below, which is an
    // error. Callers can therefore tell the two apart.
    EXPECT_EQ(*none, QString());
    test::setXattr(file, "user.xdg.comment", QStringLiteral("Grüße").toUtf8());
    EXPECT_EQ(*finderCommentAtPath(file), QStringLiteral("Grüße"));
    auto missing = finderCommentAtPath(dir.filePath(QStringLiteral("missing")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().errorLoc(), QStringLiteral("FA0BBC60-71D5-417D-A6BB-4EDBDC0E05C0"));
}
