/*
 * Builds trees of rule criteria through the shared fixture, then matches them against items or
 * copies them. Leaves test one property of an item, groups combine their members' answers, and a
 * rule wraps one tree with an enabled flag. Size leaves are tried on items that several roots hold
 * with different contents, while name leaves drive the group and rule cases. The last test follows
 * a nested tree through a deep copy and a save, and checks that values match while the objects and
 * parent links stay separate.
 */
#include "RuleFixture.h"

#include "core/model/RuleComparisons.h"
#include "core/model/Settings.h"
#include "core/util/InternalError.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::model;
using vorn::test::FilesSubject;

namespace {

// Adds two builders to the shared fixture: a leaf that compares the file name, and an item whose
// presence and size vary from root to root.
class RuleTrees : public vorn::test::RuleFixture {
protected:
    RuleCriterion* nameIs(const char* text) {
        return leaf("FileNameRuleCriterion", kRelIs,
                    {{QStringLiteral("text"), QString::fromLatin1(text)}});
    }
    // The item "item" on roots made from specs: "-" absent, else a file of that many bytes.
    FilesSubject onRoots(const std::vector<int>& sizes) {
        // One entry per root, in the order of the sizes, so the position of an entry tells which
        // root it stands for.
        std::vector<std::optional<fs::ItemAttributes>> roots;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] < 0) {
                // An empty optional keeps the absent root's place in the list. Skipping the entry
                // would move later roots to the wrong index.
                roots.emplace_back();
                continue;
            }
            // The same rootN/item paths are written again by the next call, so finish with one
            // subject before building another.
            const QString path =
                dir.writeFile(QStringLiteral("root%1/item").arg(i), QByteArray(sizes[i], 'x'));
            roots.emplace_back(capture(path));
        }
        return FilesSubject(QStringLiteral("item"), QStringLiteral("item"), std::move(roots));
    }
};

constexpr int kAbsent = -1;

TEST_F(RuleTrees, ObjectLeavesCombineTheRootsThatHoldTheItemByMatchAll) {
    struct Row {
        std::vector<int> sizes; // bytes per root, kAbsent for none
        bool all;
        bool any;
    };
    // The limit is 5 bytes, so 10 passes and 2 fails. Roots without the item do not vote: with
    // only the third root holding 10 bytes, both modes match. When no root holds it, "all" is true
    // because nothing fails, and "any" is false because nothing passes.
    const Row rows[] = {
        {{10, kAbsent, 2}, false, true},
        {{10, kAbsent, 10}, true, true},
        {{2, kAbsent, 2}, false, false},
        {{kAbsent, kAbsent, 10}, true, true},
        {{kAbsent, kAbsent, kAbsent}, true, false},
    };
    for (const Row& row : rows) {
        const FilesSubject item = onRoots(row.sizes);
        for (const bool matchAll : {true, false}) {
            const RuleCriterion* bigger =
                leaf("SizeRuleCriterion", kRelGreaterThan, {{QStringLiteral("size"), 5}}, matchAll);
            // On failure the message prints an absent root as -1.
            EXPECT_EQ(bigger->matchesItem(item, matching), matchAll ? row.all : row.any)
                << "sizes " << row.sizes[0] << "," << row.sizes[1] << "," << row.sizes[2]
                << " matchAll " << matchAll;
        }
    }
}

TEST_F(RuleTrees, AFolderIsBiggerThanNothing) {
    dir.makeFolder(QStringLiteral("folder"));
    // The relation is strictly greater, so a folder that counted as 0 bytes would fail here.
    EXPECT_TRUE(leaf("SizeRuleCriterion", kRelGreaterThan, {{QStringLiteral("size"), 0}})
                    ->matchesItem(itemAt(QStringLiteral("folder")), matching));
}

TEST_F(RuleTrees, GroupsNeedEveryOrAnyMemberAndAnEmptyGroupNeverMatches) {
    // The subject has no roots at all, so only its name can decide the outcome.
    const FilesSubject item(QStringLiteral("a.txt"), QStringLiteral("a.txt"), {});
    struct Row {
        const char* entity;
        std::vector<const char*> names; // member leaves: name is ...
        bool expected;
    };
    // An empty AND is false here, although plain logic would call it true; a rule without
    // conditions must not catch every file. The "A.TXT" member shows that the name comparison
    // ignores case with these settings.
    const Row rows[] = {
        {"ANDRuleCriterion", {}, false},
        {"ORRuleCriterion", {}, false},
        {"ANDRuleCriterion", {"a.txt", "A.TXT"}, true},
        {"ANDRuleCriterion", {"a.txt", "b.txt"}, false},
        {"ORRuleCriterion", {"b.txt", "a.txt"}, true},
        {"ORRuleCriterion", {"b.txt", "c.txt"}, false},
    };
    for (const Row& row : rows) {
        // Each row gets new leaves, so no criterion is put into two groups.
        QList<RuleCriterion*> members;
        for (const char* name : row.names)
            members.append(nameIs(name));
        EXPECT_EQ(group(row.entity, members)->matchesItem(item, matching), row.expected)
            << row.entity << " of " << row.names.size();
    }
    // Nested: (name is b.txt) OR (name is a.txt AND empty OR).
    RuleCriterion* nested =
        group("ORRuleCriterion",
              {nameIs("b.txt"),
               group("ANDRuleCriterion", {nameIs("a.txt"), group("ORRuleCriterion", {})})});
    // The first branch fails on the name. In the second, a.txt is true but the empty OR is false,
    // so the AND is false and the whole tree too. Ignoring the empty group instead would make this
    // match.
    EXPECT_FALSE(nested->matchesItem(item, matching));
}

TEST_F(RuleTrees, ARuleAppliesOnlyWhenEnabledWithAMatchingTree) {
    const FilesSubject item(QStringLiteral("mytmpfile"), QStringLiteral("mytmpfile"), {});
    // Makes a new leaf on each call, so the rules do not share a tree. The text is upper case
    // while the item name holds "tmp", so a match also depends on ignoring case.
    const auto tmp = [&] {
        return leaf("FileNameRuleCriterion", kRelContains, {{QStringLiteral("text"), "TMP"}});
    };
    EXPECT_TRUE(rule(QStringLiteral("on"), 1, tmp())->appliesTo(item, matching));
    // Same tree and item as the line above; only the disabled flag turns the answer to false.
    EXPECT_FALSE(rule(QStringLiteral("off"), 1, tmp(), false)->appliesTo(item, matching));
    EXPECT_FALSE(
        rule(QStringLiteral("empty"), 1, group("ANDRuleCriterion", {}))->appliesTo(item, matching));
    // A rule may lack a tree, and then it has to answer false instead of following the null
    // pointer.
    EXPECT_FALSE(rule(QStringLiteral("no tree"), 1, nullptr)->appliesTo(item, matching));
}

TEST_F(RuleTrees, TheAbstractCriterionRefusesToMatch) {
    dir.writeFile(QStringLiteral("f"), "");
    const fs::ItemAttributes object = capture(dir.filePath(QStringLiteral("f")));
    // Caught by hand because the message is checked as well as the type. FAIL returns from the
    // test without throwing, so the handler below cannot swallow it.
    try {
        nameIs("f")->matchesObject(object, matching);
        FAIL() << "an item-level leaf tested an object";
    } catch (const InternalErrorException& e) {
        EXPECT_STREQ(e.what(), "Tried to match abstract RuleCriterion");
    }
}

TEST_F(RuleTrees, ADeepCopyCopiesEveryKeyAndMemberAndLeavesTheOriginalAlone) {
    // A fixed UTC time in whole seconds, so the comparison does not depend on the clock or the
    // local zone.
    const QDateTime date(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    RuleCriterion* inner =
        group("ORRuleCriterion", {leaf("XAttrRuleCriterion", kRelIs,
                                       {{QStringLiteral("attrName"), QStringLiteral("user.tag")},
                                        {QStringLiteral("text"), QStringLiteral("red")}},
                                       true),
                                  leaf("DateModifiedRuleCriterion", kRelWithinLast,
                                       {{QStringLiteral("date"), date},
                                        {QStringLiteral("count"), 3},
                                        {QStringLiteral("unit"), kUnitWeeks}})});
    RuleCriterion* original =
        group("ANDRuleCriterion",
              {nameIs("a.txt"), inner,
               leaf("TypeRuleCriterion", kRelIs, {{QStringLiteral("type"), 0x54455854}}),
               leaf("VisibilityRuleCriterion", 0, {{QStringLiteral("visible"), 0}})});
    // Gives the original an owner, so the checks below can tell a copy that starts detached from
    // one that took over the parent link.
    Rule* owner = rule(QStringLiteral("Rule"), 1, original);

    RuleCriterion* copy = original->deepCopy();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    // Saved before comparing, so the checks look at both trees as they stand after a save,
    // including the copy that no rule owns.
    save();

    EXPECT_EQ(copy->parentRule(), nullptr);
    EXPECT_EQ(copy->parentCriterion(), nullptr);
    EXPECT_EQ(original->parentRule(), owner);
    // Compares two trees key by key; no object is shared between them.
    std::function<void(const RuleCriterion&, const RuleCriterion&)> same =
        [&](const RuleCriterion& a, const RuleCriterion& b) {
            // An ASSERT in here leaves only the current call of the lambda; the outer calls and
            // the test go on.
            ASSERT_NE(&a, &b);
            EXPECT_EQ(a.entityName(), b.entityName());
            // Keys come from a and are also looked up on b, which is sound only if both have the
            // same entity, as compared just above.
            for (const store::Attribute* key : a.entity().attributes())
                EXPECT_EQ(a.value(*key), b.value(*key)) << key->name.toStdString();
            const QList<RuleCriterion*> am = a.members();
            const QList<RuleCriterion*> bm = b.members();
            // Must stop on a mismatch, since the loop indexes bm by the size of am.
            ASSERT_EQ(am.size(), bm.size());
            for (qsizetype i = 0; i < am.size(); ++i) {
                EXPECT_EQ(am[i]->parentCriterion(), &a);
                // A copied member that still pointed at the original group would be caught here,
                // even if all its values were equal.
                EXPECT_EQ(bm[i]->parentCriterion(), &b);
                same(*am[i], *bm[i]);
            }
        };
    same(*original, *copy);
    // Comparing the trees with each other would also pass if both had lost their members, so the
    // count is pinned: the name leaf, the inner group, the type leaf and the visibility leaf.
    EXPECT_EQ(copy->members().size(), 4);
    EXPECT_EQ(original->members().size(), 4);
}

} // namespace
