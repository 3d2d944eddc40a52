/*
 * Checks whether an object about to be replaced or deleted is kept in the archive.
 * shouldArchiveConcreteItem combines the archivingEnabled setting with the archive rules in the
 * settings, while applyArchivingRuleToItem tries a single rule and writes its answer into a bool.
 * Both take the item and one concrete object of it, here the one on root 0, so the file must exist
 * before item() captures it.
 */
#include "ItemRulesFixture.h"

#include "core/model/RuleComparisons.h"
#include "engine/rules/ItemRules.h"
#include "engine/rules/RuleEngine.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

class ArchiveRules : public vorn::test::ItemRulesFixture {
protected:
    // Adds the rule to the archive rules and not to the action rules, behind those already there.
    // The call order in a test is thus the order in which the rules are asked.
    model::Rule* archiveRule(const char* name, int action, const char* extension,
                             bool enabled = true) {
        model::Rule* made = rule(QString::fromLatin1(name), action,
                                 leaf("FileExtensionRuleCriterion", model::kRelIs,
                                      {{QStringLiteral("text"), QString::fromLatin1(extension)}}),
                                 enabled);
        addRule(made, true);
        return made;
    }
};

TEST_F(ArchiveRules, TheFirstApplyingArchiveRuleDecidesAndWithoutOneTheObjectIsArchived) {
    makeRoots(1);
    for (const char* name : {"draft.doc", "photo.jpg", "movie.mov", "notes.txt", ".DS_Store"})
        dir.writeFile(QStringLiteral("root0/") + QString::fromLatin1(name), "replaced");
    archiveRule("Drafts are not kept", model::kRuleDoNotArchive, "doc");
    archiveRule("Photos are kept", 3, "jpg");
    // Matches photo.jpg as well, but the rule before it has already decided to keep the photo.
    archiveRule("Photos are dropped too late", model::kRuleDoNotArchive, "jpg");
    archiveRule("Movies, but off", model::kRuleDoNotArchive, "mov", false);
    struct Row {
        const char* name;
        bool archivingEnabled;
        bool archived;
    };
    // movie.mov is archived because the rule against it is off. .DS_Store is not, although no rule
    // names it. notes.txt appears twice to show that switching archiving off wins even where no
    // rule objects.
    const Row rows[] = {
        {"draft.doc", true, false}, {"photo.jpg", true, true},  {"movie.mov", true, true},
        {"notes.txt", true, true},  {".DS_Store", true, false}, {"notes.txt", false, false},
    };
    for (const Row& row : rows) {
        // Set anew for each row, since the settings are shared by the whole loop.
        settings->setValue(u"archivingEnabled", row.archivingEnabled);
        const Item& child = item(QString::fromLatin1(row.name));
        EXPECT_EQ(shouldArchiveConcreteItem(child, *child.concreteItem(0), *settings, matching),
                  row.archived)
            << row.name << " archiving " << row.archivingEnabled;
    }
}

TEST_F(ArchiveRules, AnArchiveRuleSetsItsAnswerOnlyWhenItApplies) {
    makeRoots(1);
    dir.writeFile(QStringLiteral("root0/draft.doc"), "data");
    const Item& child = item(QStringLiteral("draft.doc"));
    const ConcreteItem& object = *child.concreteItem(0);
    struct Row {
        int action;
        const char* extension;
        bool applied;
        bool doArchive; // afterwards; an applying rule finds the opposite there
    };
    const Row rows[] = {{model::kRuleDoNotArchive, "doc", true, false},
                        {5, "doc", true, true},
                        {model::kRuleDoNotArchive, "txt", false, true},
                        {3, "txt", false, false}};
    for (const Row& row : rows) {
        // Starts from the opposite of the expected answer where the rule applies, so the answer
        // must have been written. Row {5, "doc"} starts at false and must become true, while {3,
        // "txt"} doesn't apply, starts at false and must stay false.
        bool doArchive = row.applied ? !row.doArchive : row.doArchive;
        const model::Rule* made =
            rule(QStringLiteral("Rule"), row.action,
                 leaf("FileExtensionRuleCriterion", model::kRelIs,
                      {{QStringLiteral("text"), QString::fromLatin1(row.extension)}}));
        EXPECT_EQ(applyArchivingRuleToItem(*made, child, object, doArchive, matching), row.applied)
            << row.action << " " << row.extension;
        EXPECT_EQ(doArchive, row.doArchive) << row.action << " " << row.extension;
    }
}

} // namespace
