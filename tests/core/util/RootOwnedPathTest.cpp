#include "core/util/RootOwnedPath.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using vorn::test::kNobody;
using vorn::test::nativePath;

namespace {

// dir/<name>, a folder with the given owner and mode.
QString makeFolder(const test::TempDir& dir, const QString& name, uid_t owner, mode_t mode) {
    const QString folder = dir.filePath(name);
    if (::mkdir(nativePath(folder).constData(), 0700) != 0 ||
        ::chown(nativePath(folder).constData(), owner, owner) != 0 ||
        ::chmod(nativePath(folder).constData(), mode) != 0)
        return {};
    return folder;
}

} // namespace

TEST(RootOwnedPath, EveryPartFromTheTopMustBeRootsAndClosedToOthers) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    ASSERT_EQ(::chmod(nativePath(dir.path()).constData(), 0755), 0);
    const QString safe = makeFolder(dir, QStringLiteral("safe"), 0, 0755);
    const QString usersFolder = makeFolder(dir, QStringLiteral("users"), kNobody, 0755);
    ASSERT_FALSE(safe.isEmpty());
    ASSERT_FALSE(usersFolder.isEmpty());
    dir.writeFile(QStringLiteral("safe/tool"), "x");
    dir.writeFile(QStringLiteral("users/tool"), "x");
    ASSERT_EQ(::symlink(nativePath(safe).constData(), nativePath(dir.filePath("link")).constData()),
              0);
    ASSERT_EQ(
        ::symlink(nativePath(safe + "/tool").constData(), nativePath(safe + "/alias").constData()),
        0);
    ASSERT_EQ(::mkdir(nativePath(safe + "/sub").constData(), 0755), 0);

    const struct {
        QString path;
        bool safe;
    } cases[] = {
        {safe + QStringLiteral("/tool"), true},
        {usersFolder + QStringLiteral("/tool"), false},     // a user's folder above it
        {dir.filePath(QStringLiteral("link/tool")), false}, // a link on the way
        {safe + QStringLiteral("/alias"), false},           // the file itself is a link
        {safe + QStringLiteral("/sub"), false},             // not a plain file
        {safe + QStringLiteral("/sub/../tool"), false},     // not a plain path
        {QStringLiteral("safe/tool"), false},               // not absolute
        {safe + QStringLiteral("/missing"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requireRootOwnedInstallPath(c.path).ok(), c.safe) << c.path.toStdString();

    // The same file, but not the one that was opened.
    struct stat other {};
    ASSERT_EQ(::stat(nativePath(usersFolder + "/tool").constData(), &other), 0);
    const FileIdentity otherIdentity{other.st_dev, other.st_ino};
    EXPECT_FALSE(requireRootOwnedInstallPath(safe + QStringLiteral("/tool"), &otherIdentity));
}
