/*
 * Checks how action rules override the engine's own choice of what to do with an item. Each test
 * puts files into the roots, builds rules and then runs chooseAction, or applyActionRuleToItem for
 * a single rule, and reads action, reason and winning copy back from the item. Files must exist
 * before item() is called, since that is when the real objects are captured. Rules come either
 * from the settings, in the order they were added, or from a list passed in directly.
 */
#include "ItemRulesFixture.h"

#include "core/codes/Reasons.h"
#include "core/model/RuleComparisons.h"
#include "engine/items/ItemChoice.h"
#include "engine/rules/ItemRules.h"
#include "engine/rules/RuleEngine.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;
using model::RuleCriterion;

namespace {

const QString kRuleName = QStringLiteral("Rule Name");
const QString kDetailsReason = QStringLiteral("DetailsReason");

class ActionRules : public vorn::test::ItemRulesFixture {
protected:
    RuleCriterion* extensionIs(const char* text) {
        return leaf("FileExtensionRuleCriterion", model::kRelIs,
                    {{QStringLiteral("text"), QString::fromLatin1(text)}});
    }
    RuleCriterion* nameIs(const char* text) {
        return leaf("FileNameRuleCriterion", model::kRelIs,
                    {{QStringLiteral("text"), QString::fromLatin1(text)}});
    }
    // Runs the whole choice with the rules held in the settings. The default context names no
    // master root.
    void decide(Item& item, const ChoiceContext& choice = {}) {
        chooseAction(item, settings->rulesArray(), matching, choice);
    }
};

// The rules are added in the order they are asked. For old.log the disabled rule is passed over,
// the tmp rule doesn't match and "Drop logs" decides, even though its text is ".LOG": the
// comparison ignores case.
TEST_F(ActionRules, TheFirstApplyingRuleForcesItsActionWithItsNameAsTheReason) {
    makeRoots(2);
    for (const char* name : {"notes.tmp", "old.log", "keep.txt", "report.txt"})
        dir.writeFile(QStringLiteral("root0/") + QString::fromLatin1(name), "data");
    addRule(rule(QStringLiteral("Everything, but off"), int(ItemAction::Delete),
                 group("ORRuleCriterion", {}), false));
    addRule(
        rule(QStringLiteral("No temporary files"), int(ItemAction::Excluded), extensionIs("tmp")));
    addRule(rule(QStringLiteral("Drop logs"), int(ItemAction::Delete),
                 leaf("FileNameRuleCriterion", model::kRelEndsWith,
                      {{QStringLiteral("text"), QStringLiteral(".LOG")}})));
    addRule(rule(QStringLiteral("Let the default decide"), int(ItemAction::Nothing),
                 nameIs("keep.txt")));
    // Matches the same file as the rule before it, so keep.txt would come out as Delete if the
    // list went on after action 0.
    addRule(
        rule(QStringLiteral("Would delete keep.txt"), int(ItemAction::Delete), nameIs("keep.txt")));

    struct Row {
        const char* name;
        ItemAction action;
        int32_t reason;
        const char* ruleName; // null: no rule decided
    };
    const Row rows[] = {
        {"notes.tmp", ItemAction::Excluded, reason::kExcludedByRule, "No temporary files"},
        {"old.log", ItemAction::Delete, reason::kExcludedByRule, "Drop logs"},
        // A rule with action 0 ends the rule list and leaves the item to the default choice.
        {"keep.txt", ItemAction::Copy, reason::kNewItem, nullptr},
        {"report.txt", ItemAction::Copy, reason::kNewItem, nullptr},
    };
    for (const Row& row : rows) {
        Item& child = item(QString::fromLatin1(row.name));
        decide(child);
        EXPECT_EQ(child.action(), int32_t(row.action)) << row.name;
        EXPECT_EQ(child.reasonCode(), row.reason) << row.name;
        const QVariantMap details = child.reasonDetails();
        // The rule's name is recorded in the details only when a rule decided, so its absence
        // shows that the default choice was at work.
        if (row.ruleName) {
            EXPECT_EQ(details.value(kRuleName).toString(), QString::fromLatin1(row.ruleName));
            EXPECT_EQ(details.value(kDetailsReason).toInt(), reason::kExcludedByRule);
        } else {
            EXPECT_FALSE(details.contains(kRuleName)) << row.name;
        }
    }
}

// The top item stands for the roots themselves. It keeps the Directory action and the base
// directory reason although an excluding rule is in the settings.
TEST_F(ActionRules, TheTopItemIsNeverAskedOfTheRules) {
    makeRoots(2);
    addRule(rule(QStringLiteral("Everything"), int(ItemAction::Excluded),
                 leaf("FileNameRuleCriterion", model::kRelContains, {})));
    decide(top());
    EXPECT_EQ(top().action(), int32_t(ItemAction::Directory));
    EXPECT_EQ(top().reasonCode(), reason::kIsBaseDirectory);
}

// 9 is not an action code. The item is excluded with the rule as its reason, and the odd value is
// reported once as a fault instead of being stored as the item's action.
TEST_F(ActionRules, AStoredActionOutsideTheCodesExcludesTheItemInsteadOfEndingTheRun) {
    makeRoots(1);
    dir.writeFile(QStringLiteral("root0/a.txt"), "data");
    addRule(rule(QStringLiteral("Odd"), 9, nameIs("a.txt")));
    Item& child = item(QStringLiteral("a.txt"));
    decide(child);
    EXPECT_EQ(child.action(), int32_t(ItemAction::Excluded));
    EXPECT_EQ(child.reasonCode(), reason::kExcludedByRule);
    EXPECT_EQ(matching.reportedFaults().size(), 1);
}

// A forced copy or folder takes its source as the default choice would; without a fit source
// the default choice decides.
TEST_F(ActionRules, AForcedCopyOrDirectoryTakesTheWinningCopyOfTheDefaultChoice) {
    makeRoots(2);
    const QDateTime older(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    const QDateTime newer = older.addSecs(3600);
    // The destination's copy is dated 11:00 and the source's 10:00, so a choice by date and a
    // choice by master give different winners.
    setDates(dir.writeFile(QStringLiteral("root0/both.txt"), "new destination"), newer, newer);
    setDates(dir.writeFile(QStringLiteral("root1/both.txt"), "source"), older, older);
    dir.writeFile(QStringLiteral("root0/destination-only.txt"), "extra");
    dir.makeFolder(QStringLiteral("root0/folder"));
    // Same content and same dates on both roots, so the default choice finds the pair in synch
    // once the forced folder is refused.
    setDates(dir.writeFile(QStringLiteral("root0/file"), "a file"), older, older);
    setDates(dir.writeFile(QStringLiteral("root1/file"), "a file"), older, older);

    ChoiceContext backupFromSecondRoot;
    backupFromSecondRoot.masterRoot = 1;
    const ChoiceContext twoWay;
    // The expected winner is the index of the root whose copy is the source. The context pointers
    // refer to the two locals above, which outlive the rows.
    struct Row {
        const char* name;
        ItemAction forced;
        const ChoiceContext* choice;
        ItemAction action;
        int32_t reason;
        int winner;
        bool needsToRun;
    };
    // The two both.txt rows differ in their context alone: with root 1 as master the 10:00 copy
    // wins with index 1, and two-way the 11:00 copy wins with index 0. A reason of kExcludedByRule
    // marks rows where the rule held, and other reasons mark rows that fell back to the default.
    const Row rows[] = {
        // The master's copy wins, even where the destination's is newer.
        {"both.txt", ItemAction::Copy, &backupFromSecondRoot, ItemAction::Copy,
         reason::kExcludedByRule, 1, true},
        {"both.txt", ItemAction::Copy, &twoWay, ItemAction::Copy, reason::kExcludedByRule, 0, true},
        // The master lacks the item: nothing to copy from, the default leaves the extra file.
        {"destination-only.txt", ItemAction::Copy, &backupFromSecondRoot, ItemAction::Nothing,
         reason::kLeaveInDestination, 1, false},
        {"folder", ItemAction::Directory, &twoWay, ItemAction::Directory, reason::kExcludedByRule,
         0, true},
        // A file can't be run as a folder.
        {"file", ItemAction::Directory, &twoWay, ItemAction::Nothing, reason::kInSynch, 0, false},
    };
    for (const Row& row : rows) {
        // The rule isn't added to the settings but passed as a list of its own, so rules of
        // earlier rows can't decide a later one.
        model::Rule* forcing = rule(QStringLiteral("Force"), int(row.forced), nameIs(row.name));
        Item& child = item(QString::fromLatin1(row.name));
        child.catalogNode(); // the choice reads the catalog
        chooseAction(child, {forcing}, matching, *row.choice);
        EXPECT_EQ(child.action(), int32_t(row.action)) << row.name;
        EXPECT_EQ(child.reasonCode(), row.reason) << row.name;
        EXPECT_EQ(child.masterCopyIdx(), row.winner) << row.name;
        EXPECT_EQ(child.needsToRun(), row.needsToRun) << row.name;
    }
}

TEST_F(ActionRules, ApplyingOneRuleAnswersWhetherItApplied) {
    makeRoots(1);
    dir.writeFile(QStringLiteral("root0/a.txt"), "data");
    Item& child = item(QStringLiteral("a.txt"));
    // Gives the item a known action and reason, so that a rule which doesn't apply can be seen to
    // leave both untouched.
    child.setAction(int32_t(ItemAction::Copy), reason::kNewItem);
    EXPECT_FALSE(applyActionRuleToItem(
        *rule(QStringLiteral("Other"), int(ItemAction::Delete), nameIs("b.txt")), child, matching));
    EXPECT_EQ(child.action(), int32_t(ItemAction::Copy));
    EXPECT_EQ(child.reasonCode(), reason::kNewItem);
    // The same item now meets a rule that matches its name: the answer is true and Copy becomes
    // Delete.
    EXPECT_TRUE(applyActionRuleToItem(
        *rule(QStringLiteral("This"), int(ItemAction::Delete), nameIs("a.txt")), child, matching));
    EXPECT_EQ(child.action(), int32_t(ItemAction::Delete));
}

} // namespace
