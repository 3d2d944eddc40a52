/*
 * Runs the real engine as root on a store owned by nobody, whose "Runs" and "Catalogs" are links
 * to folders of root's. The run must leave both targets empty and the "Runs" link in place, and
 * record its failure in the store.
 */
#include "core/auth/AuthFile.h"

#include "FreshAuthFile.h"
#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using vorn::test::kNobody;
using vorn::test::nativePath;

// A user with run-as-root rights points "Runs" and "Catalogs" beside their store at root-only
// folders, hoping the root run makes its files there.
TEST(RootRunFolders, LinkedFoldersBesideTheStoreFailTheRunAndGetNothing) {
    VORN_SKIP_UNLESS_ROOT();
    const test::FreshAuthFile freshAuth;
    test::TempDir home;
    test::TempDir rootOnlyRuns;
    test::TempDir rootOnlyCatalogs;
    // Lets nobody pass through the temporary folder to reach the store inside it.
    ASSERT_EQ(::chmod(nativePath(home.path()).constData(), 0755), 0);
    const QString storeFolder = home.makeFolder(QStringLiteral("Vorn"));
    const QString storePath = storeFolder + QStringLiteral("/Vorn6Pro.vorndata");
    test::makeStoreWithRunScript(storePath, QStringLiteral("Photos"));
    // The store and its folder go to nobody only after root has made them; the engine is to see a
    // store that belongs to another user.
    for (const QString& path : {storeFolder, storePath})
        ASSERT_EQ(::chown(nativePath(path).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::symlink(nativePath(rootOnlyRuns.path()).constData(),
                        nativePath(storeFolder + QStringLiteral("/Runs")).constData()),
              0);
    ASSERT_EQ(::symlink(nativePath(rootOnlyCatalogs.path()).constData(),
                        nativePath(storeFolder + QStringLiteral("/Catalogs")).constData()),
              0);
    // Without this right the run wouldn't act as root, and plain file permissions could keep the
    // targets empty.
    ASSERT_TRUE(auth::setUserHasAuth(QStringLiteral("nobody"), true).ok());

    const ToolResult run =
        test::runBuiltProgram(QStringLiteral("vorn-engine"), {storePath, QStringLiteral("Photos")});
    // The exit code is 0 even though the run fails; the failure shows only in the record's result,
    // checked below.
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    EXPECT_TRUE(QDir(rootOnlyRuns.path()).isEmpty());
    EXPECT_TRUE(QDir(rootOnlyCatalogs.path()).isEmpty());
    // The link mustn't have been replaced by a real folder either.
    EXPECT_TRUE(QFileInfo(storeFolder + QStringLiteral("/Runs")).isSymLink());
    const auto reader = test::readStore(storePath);
    const auto records = reader->fetch(QStringLiteral("RunLog")).value();
    // Ends the test unless there is one record, as first() below needs it.
    ASSERT_EQ(records.size(), 1);
    EXPECT_NE(records.first()->value(u"result").toInt(), 0);
}
