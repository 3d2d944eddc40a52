/*
 * Lays out copies of an item on two roots, lets chooseDefaultAction decide, and checks both what
 * the item holds and what reached the run log. The log goes in through the context and is read
 * back only after the run has ended, so the choice comes first and written() last. Two plain tests
 * at the end use no log and cover the top item and a master root that is not among the roots.
 */
#include "ChoiceFixture.h"

#include "engine/runlog/RunLogFixture.h"

#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "engine/items/ItemChoice.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::ChoiceFixture;
using vorn::test::LoggedEntry;

namespace {

// The choice reports into a real run log, read back as a reader reads it.
class ChoiceLogging : public vorn::test::RunLogFixture {
protected:
    ChoiceContext twoWay() {
        ChoiceContext context;
        context.runLog = log;
        return context;
    }
    // Ends the run before reading the entries back, so everything under test must have been logged
    // by then.
    std::vector<LoggedEntry> written() {
        log->endRun();
        return entries();
    }

    ChoiceFixture roots{2};
};

TEST_F(ChoiceLogging, AnItemGoneFromEveryRootIsLoggedAsVanishedAndLeftAlone) {
    Item& folder = roots.top().addChild(QStringLiteral("A"));
    Item& item = folder.addChild(QStringLiteral("gone.txt"));
    const auto copies = roots.makeCopies(item.subpath(), {{"-"}, {"-"}});
    chooseDefaultAction(item, copies, twoWay());

    EXPECT_EQ(item.action(), int32_t(ItemAction::Nothing));
    EXPECT_EQ(item.reasonCode(), reason::kVanished);
    EXPECT_FALSE(item.needsToRun());
    const std::vector<LoggedEntry> entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].item, QStringLiteral("A/gone.txt"));
    // The log entry says Error while the item itself stays at Nothing, so neither value can be
    // derived from the other.
    EXPECT_EQ(entries[0].action, quint8(ItemAction::Error));
    ASSERT_EQ(entries[0].events.size(), 1u);
    EXPECT_EQ(entries[0].events[0].code, event::kItemVanished);
    EXPECT_EQ(entries[0].events[0].details, 0u);
}

TEST_F(ChoiceLogging, AVanishedItemIsNotLoggedWhenStillpassDataIsTrusted) {
    Item& item = roots.top().addChild(QStringLiteral("gone.txt"));
    item.setUseMonitorData(true);
    item.setTrustMonitorData(true);
    // Both roots lack the item as in the test above; the flags silence the log but leave the
    // reason code alone.
    chooseDefaultAction(item, roots.makeCopies(item.subpath(), {{"-"}, {"-"}}), twoWay());

    EXPECT_EQ(item.reasonCode(), reason::kVanished);
    EXPECT_TRUE(written().empty());
}

TEST_F(ChoiceLogging, AFolderAgainstAFileIsLoggedWithBothPathsAndTouchesNothing) {
    Item& item = roots.top().addChild(QStringLiteral("x"));
    // The folder is an hour newer, so root 1 becomes the winner and its path is expected first in
    // Paths.
    const auto copies = roots.makeCopies(item.subpath(), {{"f 09:00:00"}, {"d 10:00:00"}});
    chooseDefaultAction(item, copies, twoWay());

    EXPECT_EQ(item.action(), int32_t(ItemAction::Error));
    EXPECT_EQ(item.reasonCode(), reason::kFolderAndFile);
    EXPECT_EQ(item.masterCopyIdx(), 1);
    const std::vector<LoggedEntry> entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].item, QStringLiteral("x"));
    EXPECT_EQ(entries[0].action, quint8(ItemAction::Error));
    ASSERT_EQ(entries[0].events.size(), 1u);
    EXPECT_EQ(entries[0].events[0].code, event::kFileFolderMismatch);
    vorn::test::PlistPtr record = details(entries[0].events[0].details);
    ASSERT_TRUE(record);
    // Borrowed from record, which owns the whole tree and must outlive paths.
    plist_t paths = plist_dict_get_item(record.get(), "Paths");
    ASSERT_EQ(plist_array_get_size(paths), 2u);
    EXPECT_EQ(vorn::test::stringOf(plist_array_get_item(paths, 0)), copies[1].path());
    EXPECT_EQ(vorn::test::stringOf(plist_array_get_item(paths, 1)), copies[0].path());
    EXPECT_TRUE(QFileInfo(copies[0].path()).isFile());
    EXPECT_TRUE(QFileInfo(copies[1].path()).isDir());
}

TEST(ItemChoice, TheTopItemIsTheBaseFolderWhateverItsCopies) {
    ChoiceFixture roots(2);
    const auto copies = roots.makeCopies(QStringLiteral("."), {{"d 10:00:00"}, {"d 12:00:00"}});
    // Neither naming root 1 as master nor its later 12:00:00 date may move the winner from 0, and
    // the base folder's date does not enter the catalog.
    for (std::optional<int> master : {std::optional<int>(), std::optional<int>(1)}) {
        ChoiceContext context;
        context.masterRoot = master;
        chooseDefaultAction(roots.top(), copies, context);
        EXPECT_EQ(roots.top().action(), int32_t(ItemAction::Directory));
        EXPECT_EQ(roots.top().reasonCode(), reason::kIsBaseDirectory);
        EXPECT_EQ(roots.top().masterCopyIdx(), 0);
        EXPECT_FALSE(roots.top().catalogNode().modDate().isValid());
    }
}

TEST(ItemChoice, ABackupWhoseMasterRootIsNotAmongTheRootsIsAProgrammingError) {
    ChoiceFixture roots(2);
    Item& item = roots.top().addChild(QStringLiteral("f"));
    ChoiceContext context;
    // A set optional holding -1, unlike an empty one, which means two-way.
    context.masterRoot = -1;
    EXPECT_THROW(chooseDefaultAction(
                     item, roots.makeCopies(item.subpath(), {{"f 10:00:00"}, {"-"}}), context),
                 InternalErrorException);
}

} // namespace
