/*
 * Checks which failures end a whole run. One test fills a small mounted file system and follows
 * the failure through the disk, the log and the catalog; the other asks runStoppingEventFor
 * directly about single errors.
 */
#include "ItemRunningFixture.h"

#include "core/codes/EventCodes.h"
#include "engine/roots/ConcreteFixture.h"
#include "engine/running/RunStoppingErrors.h"
#include "support/Skip.h"

using namespace vorn;
using namespace vorn::engine;

namespace {

class ItemRunningResources : public vorn::test::ItemRunningFixture {};

TEST_F(ItemRunningResources, AFullDiskOnTheSecondOfThreeRootsKeepsTheFirstCopyAndEndsTheRun) {
    VORN_SKIP_UNLESS_ROOT();
    // Root 2 is a file system of 1 MiB; the file to copy is larger.
    dir.makeFolder(rootName(2));
    // Mounted before makeRoots opens the roots; a root opened earlier would hold the folder
    // beneath the mount, with the space of the larger disk.
    vorn::test::ScopedTmpfs small(dir.filePath(rootName(2)));
    ASSERT_TRUE(small.mounted());
    makeRoots(3);
    // 3 << 20 is 3145728 bytes, 3 MiB, so it can't fit in root 2, while root 1 has room for it.
    write(0, QStringLiteral("big.bin"), QByteArray(3 << 20, 'x'));
    write(0, QStringLiteral("later.txt"), "later");
    add(*top, QStringLiteral("big.bin"), ItemAction::Copy, 0);
    add(*top, QStringLiteral("later.txt"), ItemAction::Copy, 0);
    scanDone();

    EXPECT_FALSE(run(*top));

    EXPECT_EQ(contents(pathOn(1, QStringLiteral("big.bin"))).size(), 3 << 20);
    EXPECT_TRUE(names(dir.filePath(rootName(2))).isEmpty()) << "no half copy is left";
    EXPECT_TRUE(RunLogFixture::script->hadFatalError());
    EXPECT_EQ(eventsByItem().value(QStringLiteral("big.bin")), QList<int>{event::kCopyFailed});
    EXPECT_EQ(eventsByItem().value(QStringLiteral("<run>")), QList<int>{event::kDiskFull});
    // The run's own entry says why (no space) and where: on the full destination, not the
    // source.
    for (const test::LoggedEntry& entry : entries()) {
        // Entries with an item belong to single files; the run's own has none.
        if (entry.item) continue;
        ASSERT_EQ(entry.events.size(), 1u);
        EXPECT_EQ(entry.events[0].domain, 3); // POSIX
        EXPECT_EQ(entry.events[0].errorCode, ENOSPC);
        test::PlistPtr record = details(entry.events[0].details);
        ASSERT_TRUE(record);
        const QString where = test::stringOf(plist_dict_get_item(record.get(), "Paths"));
        EXPECT_TRUE(where.startsWith(dir.filePath(rootName(2)) + u'/')) << where.toStdString();
    }
    // The run ended at big.bin, so later.txt was never begun and has no entry.
    EXPECT_FALSE(entryActionOf(QStringLiteral("later.txt")).has_value());
    EXPECT_FALSE(catalogDate(QStringLiteral("big.bin")).isValid());
    // Closes the roots while small is still in scope, as an open folder inside a mount keeps it
    // busy.
    roots.clear();
    top.reset();
}

// The domain counts as well as the number: ENOSPC ends the run as a POSIX error, but the same
// number in the program's own domain doesn't.
TEST(RunStoppingErrors, AFullDiskOrQuotaAndNoMemoryEndTheRunOtherFailuresDont) {
    const QString loc = QStringLiteral("test");
    struct Row {
        Error error;
        std::optional<int> event;
    };
    const Row rows[] = {
        {Error::posix(ENOSPC, loc), event::kDiskFull},
        {Error::posix(EDQUOT, loc), event::kDiskFull},
        {Error(errorDomain::osStatus, -34, loc), event::kDiskFull},
        {Error::posix(ENOMEM, loc), event::kOutOfMemory},
        {Error(errorDomain::osStatus, -108, loc), event::kOutOfMemory},
        {Error::posix(EACCES, loc), std::nullopt},
        {Error::posix(EIO, loc), std::nullopt},
        {Error::vorn(ENOSPC, loc), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(runStoppingEventFor(row.error), row.event) << row.error.toString().toStdString();
}

} // namespace
