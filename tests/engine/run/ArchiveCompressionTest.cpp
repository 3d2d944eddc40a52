/*
 * Checks that an archive folder is replaced by a zip only when the zip was written and passed its
 * test. The first test uses the real zip and unzip programs and compares the unpacked result with
 * the original. The second puts a script in place of zip to play through failures, after which the
 * folder must still be there and no zip may be left. Both work on one folder with a file and a
 * link, set up beside the place where the zips go.
 */
#include "engine/run/ArchiveCompression.h"
#include "FakeTool.h"
#include "core/util/ToolRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace vorn;
using engine::ArchiveCompression;

namespace {

// An archive folder of a run beside the zips of earlier runs.
class ArchiveCompressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has no trailing slash, so appending "-2.zip" names a file beside the folder and not one
        // inside it.
        folder = archive.filePath(QStringLiteral("2026-12-12"));
        archive.writeFile(QStringLiteral("2026-12-12/Photos/a.txt"), "a file\n");
        // As root, a link to a secret must stay a link: its target never enters the zip.
        ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"),
                                folder + QStringLiteral("/Photos/secret")));
    }
    // Program paths are kept by ToolRunner itself and not by the fixture, so they are cleared to
    // keep a fake zip from reaching the next test.
    void TearDown() override { ToolRunner::clearProgramPaths(); }

    void useZip(const QByteArray& script) {
        test::useFakeTool(tools, QStringLiteral("zip"), script);
    }

    test::TempDir archive;
    test::TempDir tools;
    QString folder;
};

} // namespace

TEST_F(ArchiveCompressionTest, AFreshNameIsTakenBesideZipsOfEarlierRuns) {
    archive.writeFile(QStringLiteral("2026-12-12.zip"), "an earlier run's zip");
    archive.writeFile(QStringLiteral("2026-12-12-1.zip"), "another");
    // The plain name and "-1" are taken, so the next free number is 2.
    EXPECT_EQ(engine::freshZipPath(folder), folder + QStringLiteral("-2.zip"));

    const ArchiveCompression done = engine::compressArchiveFolder(folder);
    ASSERT_EQ(done.outcome, ArchiveCompression::Outcome::Compressed)
        << (done.error ? done.error->toString().toStdString() : "");
    EXPECT_EQ(done.zipPath, folder + QStringLiteral("-2.zip"));
    // The folder goes away once its zip is complete, so from here on its contents can be checked
    // only through the zip.
    EXPECT_FALSE(QFileInfo::exists(folder));
    QFile earlier(folder + QStringLiteral(".zip"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("an earlier run's zip"));

    // Unpacked, the folder comes back with its link as a link.
    test::TempDir unpacked;
    ASSERT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), done.zipPath,
                                                          QStringLiteral("-d"), unpacked.path()}),
              0);
    const QFileInfo secret(unpacked.filePath(QStringLiteral("2026-12-12/Photos/secret")));
    EXPECT_TRUE(secret.isSymLink());
    EXPECT_EQ(secret.symLinkTarget(), QStringLiteral("/etc/hostname"));
    QFile a(unpacked.filePath(QStringLiteral("2026-12-12/Photos/a.txt")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("a file\n"));
}

TEST_F(ArchiveCompressionTest, WithoutAZipThatPassesItsTestTheFolderStaysAndNoZipIsLeft) {
    // The scripts tell the two calls apart by their first argument: -T asks for the test, and
    // otherwise the fourth argument is the zip to write. In the first case the test would pass, so
    // the exit code 12 must be heeded. In the second both calls exit with 0 and the file is empty,
    // so exit codes alone aren't enough. In the third the writing succeeds and the test exits with
    // 2.
    const struct {
        const char* what;
        QByteArray zip;
    } cases[] = {
        {"zip fails after writing", "[ \"$1\" = -T ] && exit 0; echo partial > \"$4\"; exit 12\n"},
        {"zip writes nothing", "[ \"$1\" = -T ] && exit 0; : > \"$4\"; exit 0\n"},
        {"the written zip fails its test", "[ \"$1\" = -T ] && exit 2; echo junk > \"$4\"\n"},
        {"zip is killed", "kill -9 $$\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useZip(c.zip);
        const ArchiveCompression done = engine::compressArchiveFolder(folder);
        EXPECT_EQ(done.outcome, ArchiveCompression::Outcome::NotCompressed);
        EXPECT_TRUE(done.error.has_value());
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Photos/a.txt")).isFile());
        EXPECT_FALSE(QFileInfo::exists(done.zipPath));
        // Also catches a file left under a name other than zipPath. The folder isn't in the list
        // because only files are asked for.
        EXPECT_EQ(QDir(archive.path()).entryList(QDir::Files), QStringList());
    }
}
