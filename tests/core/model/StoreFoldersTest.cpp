#include "core/model/StoreFolders.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using vorn::test::kNobody;
using vorn::test::nativePath;

namespace {

const QString kLoc = QStringLiteral("5C6E1B8A-7F0D-4B2A-9E31-2C8D4F6A0B17");

} // namespace

TEST(StoreFolders, AFolderBesideTheStoreIsMadeForItsOwnerOrMustAlreadyBeTheirs) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::TempDir rootOnly;
    const QString store = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
    ASSERT_EQ(::chown(nativePath(store).constData(), kNobody, kNobody), 0);

    // Missing: made, given to the store's owner, closed to others.
    const Result<QString> made =
        model::privateFolderBesideStore(store, QStringLiteral("Runs"), kLoc);
    ASSERT_TRUE(made) << made.error().toString().toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(nativePath(made.value()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(model::privateFolderBesideStore(store, QStringLiteral("Runs"), kLoc));

    // Present but a link to a root-only folder, a folder of someone else, or a file: refused,
    // and nothing is made where the link points.
    ASSERT_EQ(::symlink(nativePath(rootOnly.path()).constData(),
                        nativePath(dir.filePath(QStringLiteral("Linked"))).constData()),
              0);
    dir.makeFolder(QStringLiteral("Others"));
    dir.writeFile(QStringLiteral("AFile"), "x");
    for (const char* name : {"Linked", "Others", "AFile"}) {
        const Result<QString> refused =
            model::privateFolderBesideStore(store, QString::fromLatin1(name), kLoc);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().errorLoc(), kLoc) << name;
    }
    EXPECT_TRUE(QDir(rootOnly.path()).isEmpty());
}
