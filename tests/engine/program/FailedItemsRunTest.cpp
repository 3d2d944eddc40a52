// A run whose items fail is no success, even when it goes on to its end.
#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;

TEST(FailedItemsRun, ARunWhoseCopiesFailedOnOneRootEndsAsFailedWithTheOtherRootFilled) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    dir.writeFile(QStringLiteral("source/photo.jpg"), "photo\n");
    dir.makeFolder(QStringLiteral("backup"));
    // The second backup can't be written on, not even by root.
    const QString readOnly = dir.makeFolder(QStringLiteral("read-only"));
    const test::Tmpfs tmpfs(readOnly);
    if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs mounts here";
    // Permission bits wouldn't stop root, but a mount that is read-only does. It is mounted
    // writable first and then remounted.
    test::runSetupTool(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("remount,ro"), readOnly});

    const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    {
        // The block ends the context before the engine opens the same store.
        std::unique_ptr<store::ObjectContext> context;
        test::makeStoreWithBackupScript(storePath, QStringLiteral("Photos"),
                                        {dir.filePath(QStringLiteral("source")),
                                         dir.filePath(QStringLiteral("backup")), readOnly},
                                        context);
        ASSERT_TRUE(context->save().ok());
    }

    const ToolResult run =
        test::runBuiltProgram(QStringLiteral("vorn-engine"), {storePath, QStringLiteral("Photos")});
    // The exit code only says that the engine could carry out the run; the failed copy shows in
    // the run record below.
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    QFile copy(dir.filePath(QStringLiteral("backup/photo.jpg")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The failure on one root must not keep the other from getting its copy.
    EXPECT_EQ(copy.readAll(), "photo\n");
    const auto reader = test::readStore(storePath);
    const auto records = reader->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(records.size(), 1);
    // 0 stands for a run without failures, so a single failed item is enough to change the result.
    EXPECT_EQ(records.first()->value(u"result").toInt(), 1);
    // One file that fails on one of the two backup roots makes one error.
    EXPECT_EQ(records.first()->value(u"numErrors").toInt(), 1);
}
