/*
 * Checks how a user's store file is examined and then opened. examineUserStoreFile takes a path
 * and a rule, and gives back either an examined file or an error with an errno value;
 * openExaminedFile turns the examined file into a descriptor to read from. A table of path kinds
 * covers the first step, and a file swapped between the two steps shows that the second follows
 * the file, not its name.
 */
#include "daemon/userstores/UserStoreFile.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;
using test::nativePath;

TEST(UserStoreFile, OnlyARegularFileThatFitsTheRuleIsTaken) {
    test::TempDir dir;
    const uid_t me = ::geteuid();
    const QString store = dir.writeFile(QStringLiteral("store"), "mine");
    const struct {
        const char* what;
        bool needsRoot;
        std::function<QString()> make;
        UserFileRule rule;
        int errnoValue; // 0: taken
    } cases[] = {
        {"the owner's file", false, [&] { return store; }, {.owner = me}, 0},
        {"a link to it", false,
         [&] {
             // The link leads to a file the rule would accept, so ELOOP shows that the link itself
             // is refused and not followed.
             const QString link = dir.filePath(QStringLiteral("link"));
             ::symlink(nativePath(store).constData(), nativePath(link).constData());
             return link;
         },
         {.owner = me}, ELOOP},
        {"a FIFO", false,
         [&] {
             const QString fifo = dir.filePath(QStringLiteral("fifo"));
             ::mkfifo(nativePath(fifo).constData(), 0600);
             return fifo;
         },
         {.owner = me}, EINVAL},
        {"a folder", false, [&] { return dir.makeFolder(QStringLiteral("folder")); },
         {.owner = me}, EINVAL},
        {"a device", true,
         [&] {
             const QString device = dir.filePath(QStringLiteral("device"));
             ::mknod(nativePath(device).constData(), S_IFCHR | 0600, ::makedev(1, 3));
             return device;
         },
         {.owner = me}, EINVAL},
        {"nothing", false, [&] { return dir.filePath(QStringLiteral("missing")); },
         {.owner = me}, ENOENT},
        {"a path holding a NUL", false, [&] { return store + QChar(0) + QStringLiteral("x"); },
         {.owner = me}, EINVAL},
        {"another user's file", true, [&] { return store; }, {.owner = test::kNobody}, EPERM},
        {"root's file where root's is taken too", true, [&] { return store; },
         {.owner = test::kNobody, .rootToo = true}, 0},
        {"a file with a second name where one is wanted", false,
         [&] {
             const QString second = dir.writeFile(QStringLiteral("second"), "x");
             ::link(nativePath(second).constData(),
                    nativePath(dir.filePath(QStringLiteral("other name"))).constData());
             return second;
         },
         {.owner = me, .singleName = true}, EMLINK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Passed over before make() is called, so no device node is attempted without root. The
        // case with rootToo needs root as well: only then does `store` belong to uid 0, which is
        // taken although the rule names kNobody as owner.
        if (c.needsRoot && me != 0) continue;
        Result<ExaminedUserFile> examined = examineUserStoreFile(c.make(), c.rule);
        if (c.errnoValue == 0) {
            EXPECT_TRUE(examined.ok()) << examined.error().toString().toStdString();
            continue;
        }
        ASSERT_FALSE(examined.ok());
        EXPECT_EQ(examined.error().code(), c.errnoValue) << examined.error().toString().toStdString();
    }
}

TEST(UserStoreFile, TheFileExaminedIsTheFileOpenedWhateverItsNameLeadsToNow) {
    test::TempDir dir;
    const QString store = dir.writeFile(QStringLiteral("store"), "examined");
    Result<ExaminedUserFile> examined = examineUserStoreFile(store, {.owner = ::geteuid()});
    ASSERT_TRUE(examined.ok());
    ASSERT_TRUE(QFile::rename(store, dir.filePath(QStringLiteral("moved"))));
    // The name now leads to a new file of the same owner, which would fit the rule itself; only
    // the bytes read below tell the two apart.
    dir.writeFile(QStringLiteral("store"), "put in its place");

    Result<UniqueFd> opened = openExaminedFile(*examined, store);
    ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
    char read[32] = {};
    // Asks for 31 bytes at most, so the last of the zeroed buffer stays as the end EXPECT_STREQ
    // needs. The examined file gives 8 bytes, where the one put in its place would give 16.
    EXPECT_EQ(::read(opened->get(), read, sizeof read - 1), ssize_t(8));
    EXPECT_STREQ(read, "examined");
    // Opened for reading only.
    EXPECT_LT(::write(opened->get(), "x", 1), 0);
}
