/*
 * Checks which items and events a filter leaves visible and how many it counts as hidden. Action
 * bits are tested on their own first, then together with severity and search on logs that were
 * written, ended and read back. A filter walk leaves its result on the items, where
 * matchesFiltering() reads it, so a later walk over the same log replaces the earlier answer. The
 * last test uses this to compare a walk done in slices with a whole one.
 */
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"
#include "logs/reader/FilterPass.h"
#include "logs/reader/LogFilter.h"

using namespace vorn;
using test::itemAt;

namespace {

using LogItemsFiltering = test::ReaderFixture;

constexpr quint8 kNothing = 0, kCopy = 3, kErrorAction = 5, kDirectory = 6;
// Bits 3 to 15. A folder needs every action's bit, and the table below shows that 0x1F8, bits 3 to
// 8, is already enough for one.
constexpr std::uint16_t kAll = 0xFFF8;

// Left at their defaults, the flags and the search restrict nothing, so a call with three
// arguments filters by severity alone.
logs::LogFilter filter(bool success, bool warning, bool error, std::uint16_t flags = kAll,
                       const QString& search = {}) {
    logs::LogFilter f;
    f.showSuccess = success;
    f.showWarning = warning;
    f.showError = error;
    f.actionFlags = flags;
    f.searchString = search;
    return f;
}

} // namespace

TEST(LogItemsActionFlags, EachActionFollowsItsBitFoldersNeedThemAllAndCopiesFromARootTheCopyBit) {
    struct Case {
        int action;
        std::uint16_t flags;
        bool matches;
    };
    // Actions 0 to 5 each look at one bit, and 6, a folder, fails as soon as one is missing. 7 and
    // 9 match nothing even with all sixteen bits set, while 98 and 100 depend on the copy bit
    // alone.
    const Case cases[] = {
        {0, logs::actionBit::kNothing, true},
        {0, logs::actionBit::kCopy, false},
        {1, logs::actionBit::kExcluded, true},
        {2, logs::actionBit::kDelete, true},
        {3, logs::actionBit::kCopy, true},
        {4, logs::actionBit::kConflict, true},
        {5, logs::actionBit::kError, true},
        {5, 0xFFF8 & ~logs::actionBit::kError, false},
        {6, 0x1F8, true},
        {6, 0xFFF8 & ~logs::actionBit::kDelete, false},
        {7, 0xFFFF, false},
        {9, 0xFFFF, false},
        {100, logs::actionBit::kCopy, true},
        {98, 0xFFFF & ~logs::actionBit::kCopy, false},
        {-1, logs::actionBit::kCopy, true}, // compared as unsigned: above 9
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logs::LogItem::actionMatchesFlags(c.action, c.flags), c.matches)
            << "action " << c.action << " flags " << std::hex << c.flags;
    }
}

TEST_F(LogItemsFiltering, ItemsShowBySeverityActionAndTheirOwnNameAndFoldersByWhatTheyHold) {
    // The folder docs is never logged itself: it is there only as the parent of these entries, and
    // is still expected among the items shown.
    run->beginLogEntry(QStringLiteral("docs/ReadMe.txt"), kCopy);
    run->beginLogEntry(QStringLiteral("docs/readme-folder"), kDirectory);
    run->beginLogEntry(QStringLiteral("docs/readme-folder/notes"), kNothing);
    run->beginLogEntry(QStringLiteral("warned"), kCopy);
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    run->beginLogEntry(QStringLiteral("failed"), kErrorAction);
    run->eventWithEventCode(event::kCopyFailed);
    run->beginLogEntry(QStringLiteral("empty-folder"), kDirectory);
    endRun();
    logs::RunLogReading* log = readRun();
    logs::LogItem* root = log->rootLogItem();

    struct Case {
        const char* what;
        logs::LogFilter filter;
        QStringList shown;
        std::uint32_t hidden; // items but folders, and run-level events
    };
    // Hidden counts come from four items: ReadMe.txt, notes, warned and failed. Without successes
    // the first two go, making 2; errors only hides warned as well, making 3. Dropping the
    // kNothing bit hides notes, and with it both logged folders, which add nothing to the count of
    // 1. Searching for docs shows just the folder of that name and hides all four.
    const std::vector<Case> cases = {
        {"everything",
         filter(true, true, true),
         {"docs", "docs/ReadMe.txt", "docs/readme-folder", "docs/readme-folder/notes", "warned",
          "failed", "empty-folder"},
         0},
        {"no success: quiet items and quiet folders go",
         filter(false, true, true),
         {"warned", "failed"},
         2},
        {"errors only", filter(false, false, true), {"failed"}, 3},
        {"not every action: a folder shows only through what it holds",
         filter(true, true, true, kAll & ~logs::actionBit::kNothing),
         {"docs", "docs/ReadMe.txt", "warned", "failed"},
         1},
        {"search on the item's own name, any case",
         filter(true, true, true, kAll, "readme"),
         {"docs", "docs/ReadMe.txt", "docs/readme-folder"},
         3},
        {"search does not look at the folders above",
         filter(true, true, true, kAll, "docs"),
         {"docs"},
         4},
    };
    // Parents come before what they hold, in the order the expected lists use, since the
    // comparison below is by order too.
    const QStringList all = {
        "docs",   "docs/ReadMe.txt", "docs/readme-folder", "docs/readme-folder/notes",
        "warned", "failed",          "empty-folder"};
    for (const Case& c : cases) {
        // The cases share one log, so each pass must also bring back what the one before hid:
        // ReadMe.txt goes under errors only and returns in the next case.
        log->filterItemAndChildren(c.filter);
        QStringList shown;
        for (const QString& path : all)
            if (itemAt(root, path)->matchesFiltering()) shown << path;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(log->hiddenItems(), c.hidden) << c.what;
    }
}

TEST_F(LogItemsFiltering, RunLevelEventsFollowTheirSeverityAndCountOnceWhenHidden) {
    run->logGlobalEvent(event::kCouldntSaveCatalog);      // a warning
    run->logGlobalEvent(event::kCouldntGetArchiveFolder); // an error
    run->beginLogEntry(QStringLiteral("hidden-folder"), kDirectory);
    endRun();
    logs::RunLogReading* log = readRun();
    const QList<logs::Event*> events = log->rootLogItem()->events();
    ASSERT_EQ(events.size(), 2);

    // The run's only item is hidden here, yet the run itself must still match, as the error event
    // is left to show.
    log->filterItemAndChildren(filter(false, false, true));
    EXPECT_FALSE(events[0]->matchesFiltering());
    EXPECT_TRUE(events[1]->matchesFiltering());
    EXPECT_FALSE(itemAt(log->rootLogItem(), "hidden-folder")->matchesFiltering());
    EXPECT_EQ(log->hiddenItems(), 1u); // the warning; the folder doesn't count
    EXPECT_TRUE(log->matchesFiltering());
}

TEST_F(LogItemsFiltering, AWalkBySlicesSettlesEveryItemAsAWholeWalkDoes) {
    // Folders deep and wide enough for many slices, every seventh file failed.
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 400; ++i) {
            // In each folder 58 of the 400 files fail (0, 7, up to 399), 348 in all. An
            // errors-only filter thus has 2052 copies and lone.txt to hide, with hits and misses
            // mixed in every folder.
            const bool fails = i % 7 == 0;
            run->beginLogEntry(QStringLiteral("f%1/deep/file-%2").arg(f).arg(i),
                               fails ? kErrorAction : kCopy);
            if (fails) run->eventWithEventCode(event::kCopyFailed);
        }
    run->beginLogEntry(QStringLiteral("lone.txt"), kCopy);
    endRun();
    logs::RunLogReading* log = readRun();
    logs::LogItem* root = log->rootLogItem();
    // Collects the state of every item below the root, with a stack in place of recursion. The
    // order depends only on children(), so two results from the same tree can be compared place by
    // place.
    const auto matches = [&] {
        std::vector<bool> all;
        std::vector<logs::LogItem*> pending{root};
        while (!pending.empty()) {
            logs::LogItem* item = pending.back();
            pending.pop_back();
            for (logs::LogItem* child : item->children()) {
                all.push_back(child->matchesFiltering());
                pending.push_back(child);
            }
        }
        return all;
    };
    const logs::LogFilter errors = filter(false, false, true);

    logs::FilterPass sliced(*root, errors, false);
    // Starts at 1 because the call that returns true ends the loop without being counted. With no
    // time allowed, each call stops as early as it can, which gives the most slices.
    int slices = 1;
    while (!sliced.walkFor(std::chrono::nanoseconds(0)))
        ++slices;
    // Has to be taken before the next filtering, which overwrites the state on the items.
    const std::vector<bool> bySlices = matches();
    // A filter that shows everything comes in between, and the states are checked to have changed.
    // Otherwise the whole walk could do nothing and still agree with what the slices left behind.
    log->filterItemAndChildren(filter(true, true, true));
    ASSERT_NE(matches(), bySlices);
    log->filterItemAndChildren(errors);

    EXPECT_GT(slices, 2); // it was walked by slices indeed
    EXPECT_EQ(matches(), bySlices);
    EXPECT_EQ(sliced.hidden(), log->hiddenItems());
}
