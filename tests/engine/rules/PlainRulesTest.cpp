/*
 * Checks that PlainRules, a form of the rules read once from the stored objects, gives the same
 * answers as the stored rules. The first test uses the stored rule's own appliesTo as the measure
 * and compares it with firstApplying for each pair of item and tree. The second test covers the
 * order of the rules and the entries that are passed over. Items are captured from real files, so
 * names, sizes and attributes must be in place before item() is called.
 */
#include "ItemRulesFixture.h"

#include "core/model/Rule.h"
#include "core/model/RuleComparisons.h"
#include "engine/rules/ItemRuleSubject.h"
#include "engine/rules/PlainRules.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;
using model::RuleCriterion;

namespace {

class PlainRulesTest : public vorn::test::ItemRulesFixture {
protected:
    RuleCriterion* text(const char* entity, int rel, const char* value) {
        return leaf(entity, rel, {{QStringLiteral("text"), QString::fromLatin1(value)}});
    }
    // matchAll matters for an item with objects on both roots that differ in size.
    RuleCriterion* size(int rel, qint64 bytes, bool matchAll) {
        return leaf("SizeRuleCriterion", rel, {{QStringLiteral("size"), bytes}}, matchAll);
    }
};

// Each tree, read once, matches exactly the items its stored criteria match: leaves of every
// kind the plain form holds, nested groups, one leaf it leaves to the stored criterion, objects
// on one root or both, and the trees that match nothing.
TEST_F(PlainRulesTest, ATreeReadOnceMatchesWhatTheStoredTreeMatches) {
    makeRoots(2);
    // 10 bytes on root 0 and 5000 on root 1 lie on either side of the 100-byte limit used below,
    // so the trees with matchAll off and on are asked about a mixed pair.
    dir.writeFile(QStringLiteral("root0/Report.TXT"), QByteArray(10, 'r'));
    dir.writeFile(QStringLiteral("root1/Report.TXT"), QByteArray(5000, 'r'));
    dir.writeFile(QStringLiteral("root0/Thumbs.db"), "t");
    dir.writeFile(QStringLiteral("root0/.hidden"), "h");
    dir.writeFile(QStringLiteral("root1/archive.tar.gz"), QByteArray(300, 'a'));
    // A name ending in a dot is an edge case for the extension, as are the leading dot of .hidden
    // and the two dots of archive.tar.gz.
    dir.writeFile(QStringLiteral("root0/trailing."), "d");
    dir.makeFolder(QStringLiteral("root0/folder"));
    dir.makeFolder(QStringLiteral("root1/folder"));
    // Set before the items are captured, and on this one file, so the attribute tree has both an
    // item that carries the tag and items that don't.
    setXattr(pathOn(0, QStringLiteral("Thumbs.db")), "user.tag", "keep");

    // The trees are built once and shared by all the names below. Upper and lower case are mixed
    // between trees and files, so both forms must also agree on case.
    const QList<RuleCriterion*> trees = {
        text("FileNameRuleCriterion", model::kRelBeginsWith, "thumbs"),
        text("FileNameRuleCriterion", model::kRelIs, "report.txt"),
        text("FileNameRuleCriterion", model::kRelDoesNotContain, "e"),
        text("FileExtensionRuleCriterion", model::kRelIs, "TXT"),
        text("FileExtensionRuleCriterion", model::kRelIs, ""),
        text("FileExtensionRuleCriterion", model::kRelEndsWith, "z"),
        text("RelPathRuleCriterion", model::kRelContains, "der"),
        text("RelPathRuleCriterion", model::kRelLessThan, "b"),
        // A relation that doesn't fit a text never matches.
        text("FileNameRuleCriterion", model::kRelWithinLast, "x"),
        size(model::kRelGreaterThan, 100, false),
        size(model::kRelGreaterThan, 100, true),
        size(model::kRelIsNot, 10, true),
        leaf("KindRuleCriterion", model::kRelIs, {{QStringLiteral("kind"), 1}}),
        leaf("XAttrRuleCriterion", model::kRelIs,
             {{QStringLiteral("text"), QStringLiteral("keep")},
              {QStringLiteral("attrName"), QStringLiteral("user.tag")}}),
        group("ORRuleCriterion", {}),
        group("ANDRuleCriterion", {}),
        group("ORRuleCriterion",
              {text("FileNameRuleCriterion", model::kRelBeginsWith, "Thumbs"),
               group("ANDRuleCriterion", {size(model::kRelLessThan, 1000, false),
                                          text("FileExtensionRuleCriterion", model::kRelIs,
                                               "txt")})}),
        group("ANDRuleCriterion",
              {text("FileNameRuleCriterion", model::kRelContains, "."),
               group("ORRuleCriterion", {leaf("KindRuleCriterion", model::kRelIs,
                                              {{QStringLiteral("kind"), 0}}),
                                         text("RelPathRuleCriterion", model::kRelIs, "x")})}),
    };
    const char* const names[] = {"Report.TXT", "Thumbs.db",  ".hidden",
                                 "archive.tar.gz", "trailing.", "folder"};
    for (const char* name : names) {
        Item& child = item(QString::fromLatin1(name));
        for (qsizetype i = 0; i < trees.size(); ++i) {
            // Wraps the tree in a rule whose name holds its index, which lets the check below tell
            // that the plain rule kept the name.
            model::Rule* stored = rule(QStringLiteral("Tree %1").arg(i), 1, trees[i]);
            const bool expected = stored->appliesTo(ItemRuleSubject(child), matching);
            const PlainRules plain({stored});
            const PlainRules::Rule* applying = plain.firstApplying(child, matching);
            // Compares yes with yes and no with no, so a plain rule that matches too much fails
            // just like one that matches too little.
            EXPECT_EQ(applying != nullptr, expected) << name << " tree " << i;
            if (applying) {
                EXPECT_EQ(applying->name, QStringLiteral("Tree %1").arg(i));
            }
        }
    }
}

// Rules are asked in their order; a disabled rule, one without a tree and an object that is no
// rule are passed over.
TEST_F(PlainRulesTest, TheFirstEnabledRuleWithAMatchingTreeIsTheOneThatApplies) {
    makeRoots(1);
    dir.writeFile(QStringLiteral("root0/notes.tmp"), "n");
    Item& child = item(QStringLiteral("notes.tmp"));
    // Makes a new criterion at each call, so the rules don't share one tree object.
    const auto anyName = [&] { return text("FileNameRuleCriterion", model::kRelContains, ""); };
    // The first entry is a bare criterion and no rule. "Off" and "No tree" are passed over, "Other
    // name" doesn't match, and "Temporary" applies before "Everything" is reached. Its action 1
    // differs from the 2 of the others, so the action also tells which rule was found.
    const QList<store::ManagedObject*> rules = {
        text("FileNameRuleCriterion", model::kRelContains, ""),
        rule(QStringLiteral("Off"), 2, anyName(), false),
        rule(QStringLiteral("No tree"), 2, nullptr),
        rule(QStringLiteral("Other name"), 2,
             text("FileNameRuleCriterion", model::kRelIs, "other.tmp")),
        rule(QStringLiteral("Temporary"), 1,
             text("FileExtensionRuleCriterion", model::kRelIs, "tmp")),
        rule(QStringLiteral("Everything"), 2, anyName()),
    };
    const PlainRules plain(rules);
    const PlainRules::Rule* applying = plain.firstApplying(child, matching);
    ASSERT_NE(applying, nullptr);
    EXPECT_EQ(applying->name, QStringLiteral("Temporary"));
    EXPECT_EQ(applying->action, 1);
    EXPECT_TRUE(PlainRules().empty());
    // With just the disabled rule and the one without a tree in the list, nothing applies and the
    // answer is null.
    EXPECT_EQ(PlainRules({rules[1], rules[2]}).firstApplying(child, matching), nullptr);
}

} // namespace
