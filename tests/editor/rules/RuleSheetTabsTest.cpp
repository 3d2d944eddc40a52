/*
 * Works the rules tab of the settings view with two scripts, from adding a rule through its sheet
 * to deleting it with a key. Only the first script gets a rule, so switching between them shows
 * that the list follows the shown script. The test also watches which scripts have their monitor
 * data reset, and at the end counts what is left in the store.
 */
#include "../SettingsTestSupport.h"

#include "core/model/Rule.h"
#include "editor/base/DeletingTableView.h"
#include "editor/rules/RuleArrayController.h"
#include "editor/rules/RuleSheet.h"
#include "editor/rules/RuleTabs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

namespace {

class RuleSheetTabs : public SettingsFixture {
protected:
    const RuleTabs& tabs() {
        auto* found = view().findChild<RuleTabs*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
};

} // namespace

TEST_F(RuleSheetTabs, TheSettingsTabsListTheShownScriptsRulesAndTheirCommandsEditThem) {
    model::RunScript* photos = addRunScript(QStringLiteral("Photos"), {"PathRoot", "PathRoot"});
    model::RunScript* music = addRunScript(QStringLiteral("Music"), {"PathRoot", "PathRoot"});
    show(*photos);
    const RuleTabs::List& rules = tabs().rules();
    ASSERT_NE(rules.table, nullptr);
    EXPECT_TRUE(view().rulesTab()->isAncestorOf(rules.table));
    EXPECT_TRUE(view().archiveRulesTab()->isAncestorOf(tabs().archiveRules().table));
    EXPECT_TRUE(tabs().archiveRules().controller->isArchiveList());

    click(*rules.add);
    RuleSheet* sheet = rules.controller->ruleEditPanel();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &window());
    sheet->ruleNameTextField()->setText(QStringLiteral("Thumbnails"));
    // Called for its side effect: it takes away what was collected so far, so the check after OK
    // sees only what OK caused.
    newlyForgotten();
    QTest::mouseClick(sheet->editRuleOKButton(), Qt::LeftButton);
    EXPECT_EQ(rules.table->model()->index(0, RuleArrayController::kNameColumn).data().toString(),
              QStringLiteral("Thumbnails"));
    // Exactly one entry, for the script whose rule was changed; the other script must not appear.
    EXPECT_EQ(newlyForgotten(), QStringList({leafUUIDs(*photos)}));

    // Another script shows its own, empty list.
    show(*music);
    EXPECT_EQ(rules.table->model()->rowCount(), 0);
    show(*photos);
    ASSERT_EQ(rules.table->model()->rowCount(), 1);
    view().selectTab(editor::SettingsView::kRulesTab);
    screenshot(view(), QStringLiteral("settings-rules-tab.png"));

    // Delete in the table removes the rule with its criteria and resets the monitor data.
    rules.table->selectRow(0);
    // The key has to reach the table, which handles Delete for its selected row.
    rules.table->setFocus();
    QTest::keyClick(rules.table, Qt::Key_Delete);
    EXPECT_EQ(rules.table->model()->rowCount(), 0);
    EXPECT_EQ(newlyForgotten(), QStringList({leafUUIDs(*photos)}));
    // The counts below are of stored objects, so the deletion has to be saved first.
    ASSERT_TRUE(context().save().ok());
    EXPECT_EQ(storedCount(QStringLiteral("Rule")), 0);
    EXPECT_EQ(storedCount(QStringLiteral("RuleCriterion")), 0);
}
