#include "engine/copier/NamePlacement.h"

#include "CopierTestSupport.h"
#include "engine/copier/CopierErrors.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::copier;

namespace {

// What stands in the way of the rename's last step, made by someone else at that moment.
enum class Intruder {
    None,
    FileInsideThePlaceholder, // a file made in the folder that holds the name
    FileUnderTheName,         // the name taken by a file of its own
};

struct RenameRow {
    const char* what;
    bool noReplaceFlag;
    bool hardLinks;
    bool folder; // the object renamed is a folder (else a file)
    bool taken;  // the name holds a file of someone else's before the rename
    Intruder intruder = Intruder::None;
    int error = 0; // 0: renamed
};

const RenameRow kRows[] = {
    {"the kernel's flag", true, true, false, false},
    {"the kernel's flag, name taken", true, true, false, true, Intruder::None, EEXIST},
    {"a hard link, then an unlink", false, true, false, false},
    {"a hard link, name taken", false, true, false, true, Intruder::None, EEXIST},
    // Without either, a file could only be renamed after a look that a file made in between
    // would slip past: it is refused.
    {"neither, a file", false, false, false, false, Intruder::None, ENOTSUP},
    {"neither, a file, name taken", false, false, false, true, Intruder::None, EEXIST},
    {"neither, a folder", false, false, true, false},
    {"neither, a folder, name taken", false, false, true, true, Intruder::None, EEXIST},
    {"neither, a folder, something made in its place meanwhile", false, false, true, false,
     Intruder::FileInsideThePlaceholder, EEXIST},
    {"neither, a folder, the name taken meanwhile", false, false, true, false,
     Intruder::FileUnderTheName, EEXIST},
};

void PrintTo(const RenameRow& row, std::ostream* out) {
    *out << row.what;
}

class RenameNoReplace : public ::testing::TestWithParam<RenameRow> {
protected:
    void TearDown() override { renameWays() = {}; }
};

TEST_P(RenameNoReplace, NeverReplacesWhatStandsUnderTheName) {
    const RenameRow& row = GetParam();
    test::TempDir dir;
    const QString source = row.folder ? dir.makeFolder(QStringLiteral("from/object"))
                                      : dir.writeFile(QStringLiteral("from/object"), "moved");
    if (row.folder) dir.writeFile(QStringLiteral("from/object/inside"), "moved");
    dir.makeFolder(QStringLiteral("to"));
    const QString target = dir.filePath(QStringLiteral("to/name"));
    if (row.taken) dir.writeFile(QStringLiteral("to/name"), "theirs");

    RenameWays& ways = renameWays();
    ways.noReplaceFlag = row.noReplaceFlag;
    ways.hardLinks = row.hardLinks;
    int intrusions = 0;
    ways.beforeLastStep = [&](const char*, const char*) {
        ++intrusions;
        if (row.intruder == Intruder::FileInsideThePlaceholder)
            dir.writeFile(QStringLiteral("to/name/theirs"), "theirs");
        if (row.intruder == Intruder::FileUnderTheName) {
            ASSERT_TRUE(QDir().rmdir(target));
            dir.writeFile(QStringLiteral("to/name"), "theirs");
        }
    };

    const int from = ::open(test::native(dir.filePath(QStringLiteral("from"))).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = ::open(test::native(dir.filePath(QStringLiteral("to"))).c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    const int rc = renameNoReplace(from, "object", to, "name");
    const int error = rc == 0 ? 0 : errno;
    ::close(from);
    ::close(to);

    EXPECT_EQ(error, row.error) << std::strerror(error);
    if (row.intruder != Intruder::None) {
        EXPECT_EQ(intrusions, 1);
    }
    const QString moved = row.folder ? QStringLiteral("/inside") : QString();
    if (row.error == 0) {
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(test::readAll(target + moved), QByteArray("moved"));
        return;
    }
    // Nothing moved, and whatever someone else made is as they made it.
    EXPECT_EQ(test::readAll(source + moved), QByteArray("moved"));
    if (row.taken || row.intruder == Intruder::FileUnderTheName) {
        EXPECT_EQ(test::readAll(target), QByteArray("theirs"));
    } else if (row.intruder == Intruder::FileInsideThePlaceholder) {
        EXPECT_EQ(test::folderNames(target), QStringList{QStringLiteral("theirs")});
    } else {
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RenameNoReplace, ::testing::ValuesIn(kRows));

// Where a replaced object can't be put back under its name, the caller learns where it is; it
// is never deleted.
TEST(ReplaceThatCantPutTheOldObjectBack, NamesWhereTheOldObjectIsLeft) {
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("a/file"), "new");
    const QString folder = dir.makeFolder(QStringLiteral("b"));
    dir.writeFile(QStringLiteral("b/file"), "old");
    // A file system without either way: the old file can be set aside, but neither the copy
    // nor the old file can then take the name.
    renameWays().noReplaceFlag = false;
    renameWays().hardLinks = false;
    CopyOptions options;
    options.dupeAction = DupeAction::Replace;
    const auto copied = test::copyInto(source, folder, QStringLiteral("file"), options);
    renameWays() = {};

    ASSERT_FALSE(copied.ok());
    const QStringList names = test::folderNames(folder);
    ASSERT_EQ(names.size(), 1) << names.join(u' ').toStdString();
    EXPECT_TRUE(isSetAsideName(names.first().toStdString()));
    EXPECT_EQ(test::readAll(folder + u'/' + names.first()), QByteArray("old"));
    EXPECT_TRUE(copied.error().userInfo().value(QStringLiteral("path")).toString().endsWith(
        u'/' + names.first()))
        << copied.error().userInfo().value(QStringLiteral("path")).toString().toStdString();
}

} // namespace
