#include "ScanFixture.h"

#include "core/codes/Reasons.h"
#include "core/model/RunStatus.h"
#include "engine/items/ItemAction.h"
#include "engine/run/RunScriptItemContext.h"

#include <QDirIterator>

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace vorn;
using engine::ItemAction;

namespace {

namespace r = vorn::reason;

// What one item of the second preview is set to do.
struct Decided {
    ItemAction action;
    int32_t reason;
    bool operator==(const Decided&) const = default;
    friend void PrintTo(const Decided& d, std::ostream* out) {
        *out << "action " << int(d.action) << ", reason " << d.reason;
    }
};

struct BackupRow {
    const char* what;
    int extraFilesHandling;
    int roots;
    QMap<QString, Decided> decided; // by path, below the top
    QStringList keptOnRoot1 = {};   // what root1 holds below F after the run (empty: F is gone)
};

const Decided kFolderKept{ItemAction::Directory, r::kDirectoryExists};
const Decided kKnownDeleted{ItemAction::Delete, r::kDeletedFromSource};
const Decided kGainedLeft{ItemAction::Nothing, r::kNotPreviouslySeenInSource};

const QStringList kWholeFolderKept = {"gained.txt", "known.txt",           "sub",
                                      "sub/deep",   "sub/deep/gained.txt", "sub/deep/known.txt",
                                      "sub/other",  "sub/other/known.txt"};
const QStringList kGainedOnly = {"gained.txt", "sub", "sub/deep", "sub/deep/gained.txt"};

// The known subfolder that holds nothing new goes whole; the one that gained a file deep down
// is kept for its children in turn.
const QMap<QString, Decided> kChildByChild = {
    {"F", kFolderKept},
    {"F/known.txt", kKnownDeleted},
    {"F/gained.txt", kGainedLeft},
    {"F/sub", kFolderKept},
    {"F/sub/other", kKnownDeleted},
    {"F/sub/deep", kFolderKept},
    {"F/sub/deep/known.txt", kKnownDeleted},
    {"F/sub/deep/gained.txt", kGainedLeft},
};

const BackupRow kRows[] = {
    {.what = "left as it is with 0",
     .extraFilesHandling = 0,
     .roots = 2,
     .decided = {{"F", {ItemAction::Nothing, r::kLeaveInDestination}}},
     .keptOnRoot1 = kWholeFolderKept},
    {.what = "gone whole with 2",
     .extraFilesHandling = 2,
     .roots = 2,
     .decided = {{"F", {ItemAction::Delete, r::kRemoveExtraFiles}}}},
    {.what = "decided child by child with 1",
     .extraFilesHandling = 1,
     .roots = 2,
     .decided = kChildByChild,
     .keptOnRoot1 = kGainedOnly},
    // Root 2's copy gained nothing: it goes whole, while root 1 keeps what it gained.
    {.what = "each of three roots judged by its own copy with 1",
     .extraFilesHandling = 1,
     .roots = 3,
     .decided = kChildByChild,
     .keptOnRoot1 = kGainedOnly},
};

void PrintTo(const BackupRow& row, std::ostream* out) {
    *out << row.what;
}

class BackupOfAFolderTheSourceDeleted : public test::ScanFixture,
                                        public ::testing::WithParamInterface<BackupRow> {
protected:
    QStringList below(const QString& relative) const {
        QStringList found;
        const QString top = dir.filePath(relative);
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(top.size() + 1);
        found.sort();
        return found;
    }
    // A change whose time isn't before the scan's start counts as made after the scan, and is
    // left alone; the kernel may date a change later than its coarse clock, which the scan's
    // start is read from. The clock is let pass the changes to these paths.
    void waitUntilPast(const QStringList& relatives) const {
        fs::FileTime newest{};
        for (const QString& relative : relatives) {
            struct stat st;
            if (::lstat(QFile::encodeName(dir.filePath(relative)).constData(), &st) == 0)
                newest = std::max(newest, fs::FileTime::fromTimespec(st.st_ctim));
        }
        while (engine::coarseNow() <= newest)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void runPreview() {
        ASSERT_NE(preview(), nullptr);
        script->run();
        ASSERT_EQ(script->runStatus(), model::kRunStatusCompleted);
    }
};

TEST_P(BackupOfAFolderTheSourceDeleted, LeavesWhatTheDestinationGainedAndOnlyThat) {
    const BackupRow& row = GetParam();
    scriptWithRoots(row.roots);
    script->setToOne(u"masterRoot", script->rootsArray().first());
    settings().setValue(u"extraFilesHandling", row.extraFilesHandling);
    for (const char* path : {"F/known.txt", "F/sub/deep/known.txt", "F/sub/other/known.txt"})
        file(QStringLiteral("root0/") + QString::fromLatin1(path));
    runPreview();
    for (int root = 1; root < row.roots; ++root)
        ASSERT_EQ(below(QStringLiteral("root%1/F").arg(root)), below(QStringLiteral("root0/F")));

    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("root0/F"))).removeRecursively());
    file(QStringLiteral("root1/F/gained.txt"));
    file(QStringLiteral("root1/F/sub/deep/gained.txt"));
    waitUntilPast({QStringLiteral("root0"), QStringLiteral("root1/F"),
                   QStringLiteral("root1/F/gained.txt"), QStringLiteral("root1/F/sub/deep"),
                   QStringLiteral("root1/F/sub/deep/gained.txt")});

    // An application's preview keeps every decision, those of what is left alone too.
    engine::engineProcess().interactive = true;
    ASSERT_NE(preview(), nullptr);
    for (auto it = row.decided.begin(); it != row.decided.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const engine::Item* found = item(it.key());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ((Decided{ItemAction(found->action()), found->reasonCode()}), it.value());
    }
    script->run();
    ASSERT_EQ(script->runStatus(), model::kRunStatusCompleted);

    EXPECT_EQ(below(QStringLiteral("root0")), QStringList());
    EXPECT_EQ(below(QStringLiteral("root1/F")), row.keptOnRoot1);
    EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("root1/F"))),
              !row.keptOnRoot1.isEmpty());
    // Root 2's copy gained nothing: it went whole.
    if (row.roots == 3) {
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("root2/F"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Handling, BackupOfAFolderTheSourceDeleted, ::testing::ValuesIn(kRows));

} // namespace
