/*
 * Checks which existing paths AppendOnlyFile::create accepts for a log. Links, a FIFO and, when an
 * owner is given, a folder that isn't that owner's are refused without touching what lies behind
 * them. A plain file with a single name is emptied and then written through append.
 */
#include "engine/runlog/AppendOnlyFile.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::kNobody;
using vorn::test::nativePath;

TEST(AppendOnlyFilePlace, OnlyAPlainFileOfItsOwnIsEmptiedAndWritten) {
    test::TempDir dir;
    const QString victim = dir.writeFile(QStringLiteral("victim"), "precious");
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"a hard link to another file",
         [&victim](const QString& p) {
             return ::link(nativePath(victim).constData(), nativePath(p).constData()) == 0;
         }},
        {"a link to another file",
         [&victim](const QString& p) {
             return ::symlink(nativePath(victim).constData(), nativePath(p).constData()) == 0;
         }},
        {"a FIFO", [](const QString& p) { return ::mkfifo(nativePath(p).constData(), 0600) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("log"));
        ASSERT_TRUE(c.make(path));
        AppendOnlyFile file;
        // Opening a FIFO for writing normally blocks until a reader comes, and there is none here,
        // so create has to return with a failure instead of waiting.
        EXPECT_FALSE(file.create(path, std::nullopt));
        EXPECT_FALSE(file.isOpen());
        // The cases share one path, so the name must be free again before the next link or FIFO
        // can be made. Unlinking removes just that name and leaves the victim.
        ASSERT_EQ(::unlink(nativePath(path).constData()), 0);
    }
    // Both links lead to this file's content, so emptying it through either of them would show
    // here.
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));

    // An earlier file of its own is emptied.
    const QString own = dir.writeFile(QStringLiteral("own"), "old");
    AppendOnlyFile file;
    ASSERT_TRUE(file.create(own, std::nullopt));
    // If create had kept the earlier content, the file would read "oldnew".
    EXPECT_TRUE(file.append({"new"}).ok);
    QFile written(own);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new"));
}

TEST(AppendOnlyFilePlace, AFolderOfAnotherUserOrALinkedFolderTakesNoFile) {
    // As root, the temporary folders belong to root and so are foreign to kNobody, the owner asked
    // for below.
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::TempDir rootOnly;
    const QString linked = dir.filePath(QStringLiteral("Runs"));
    ASSERT_EQ(::symlink(nativePath(rootOnly.path()).constData(), nativePath(linked).constData()),
              0);
    for (const QString& folder : {rootOnly.path(), linked}) {
        AppendOnlyFile file;
        EXPECT_FALSE(file.create(folder + QStringLiteral("/log"), FileOwner{kNobody, kNobody}))
            << folder.toStdString();
    }
    // Both paths lead to this one folder, so a single look covers both cases.
    EXPECT_TRUE(QDir(rootOnly.path()).isEmpty());
}
