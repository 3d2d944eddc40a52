/*
 * Checks what happens when a rule asks for a comment that can't be read: the rule doesn't apply
 * and the failure is logged as an event. SetUp prepares an item whose file is already gone, and
 * the tests then run the action choice or the archive decision on it. Where the event lands
 * depends on the caller: in an entry of its own during the scan, or in the entry already open
 * during the run. The log must be ended before its entries are read back.
 */
#include "ItemRulesFixture.h"

#include "core/codes/EventCodes.h"
#include "core/model/RuleComparisons.h"
#include "engine/items/ItemChoice.h"
#include "engine/rules/ItemRules.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::LoggedEntry;

namespace {

// A comment that can't be read: the item's object was captured without its attributes and is
// gone when the rule asks for its comment.
class CommentFailure : public vorn::test::ItemRulesFixture {
protected:
    void SetUp() override {
        ItemRulesFixture::SetUp();
        script->setCurrentRunLog(log);
        makeRoots(2);
        const QString path = dir.writeFile(QStringLiteral("root0/doc.txt"), "data");
        // Leaves the extended attributes out of the capture, so the comment has to be read from
        // the path later, when the file no longer exists.
        fs::AttributeSwitches withoutXattrs;
        withoutXattrs.ignoreXattrs = true;
        auto captured = fs::ItemAttributes::fromPath(path, withoutXattrs);
        ASSERT_TRUE(captured.ok());
        // Built by hand because item() would capture the object in its own way, without the
        // switches set above.
        object = &top().addChild(QStringLiteral("doc.txt"));
        object->setConcreteItem(
            0, std::make_unique<vorn::test::PresentItem>(std::move(captured).value()));
        // Must come after the capture, which needs the file.
        ASSERT_TRUE(QFile::remove(path));
        objectPath = path;
    }

    // A rule whose comments leaf sits inside an AND group.
    model::Rule* commentRule(int action, bool archive) {
        // An empty comment doesn't contain "x", so taking the failed read for an empty comment
        // would make this rule apply. That it doesn't apply shows the failure was noticed, even
        // from inside a group.
        model::Rule* made = rule(
            QStringLiteral("Commented"), action,
            group("ANDRuleCriterion", {leaf("CommentsRuleCriterion", model::kRelDoesNotContain,
                                            {{QStringLiteral("text"), QStringLiteral("x")}})}));
        addRule(made, archive);
        return made;
    }

    // Expects exactly one event, naming the lost path and carrying an error. An ASSERT that fails
    // here leaves this helper but not the test that called it.
    void expectEvent43(const LoggedEntry& entry) {
        ASSERT_EQ(entry.events.size(), 1u);
        EXPECT_EQ(entry.events[0].code, event::kCouldntReadComments);
        vorn::test::PlistPtr record = details(entry.events[0].details);
        ASSERT_TRUE(record);
        EXPECT_EQ(vorn::test::stringOf(plist_dict_get_item(record.get(), "Paths")), objectPath);
        EXPECT_NE(plist_dict_get_item(record.get(), "Error"), nullptr);
    }

    Item* object = nullptr;
    QString objectPath;
};

TEST_F(CommentFailure, TheScanLogsEvent43InAnEntryOfItsOwnAndTheRuleDoesNotApply) {
    commentRule(int(ItemAction::Delete), false);
    chooseAction(*object, settings->rulesArray(), matching, ChoiceContext());
    EXPECT_NE(object->action(), int32_t(ItemAction::Delete));
    log->endRun();
    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].item, QStringLiteral("doc.txt"));
    // The entry made for the event alone carries action 0, not the Delete of the rule that failed
    // to apply.
    EXPECT_EQ(written[0].action, 0);
    expectEvent43(written[0]);
}

TEST_F(CommentFailure, TheRunLogsEvent43IntoTheEntryItHasOpenForTheItem) {
    commentRule(model::kRuleDoNotArchive, true);
    settings->setValue(u"archivingEnabled", true);
    log->beginLogEntry(QStringLiteral("doc.txt"), quint8(ItemAction::Delete));
    // The answer stays true because the rule against archiving doesn't apply. OpenEntry sends the
    // event to the entry begun just above, which keeps its own Delete action.
    EXPECT_TRUE(shouldArchiveConcreteItem(*object, *object->concreteItem(0), *settings, matching,
                                          model::CommentFailureEntry::OpenEntry));
    log->endRun();
    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].item, QStringLiteral("doc.txt"));
    EXPECT_EQ(written[0].action, quint8(ItemAction::Delete));
    expectEvent43(written[0]);
}

TEST_F(CommentFailure, NothingIsLoggedWhenNoScriptOfTheSettingsIsRunning) {
    // Takes back the log that SetUp gave the script. The log object still exists and is ended
    // below, so an entry written to it regardless would show up.
    script->setCurrentRunLog(nullptr);
    commentRule(int(ItemAction::Delete), false);
    chooseAction(*object, settings->rulesArray(), matching, ChoiceContext());
    log->endRun();
    EXPECT_TRUE(entries().empty());
}

} // namespace
