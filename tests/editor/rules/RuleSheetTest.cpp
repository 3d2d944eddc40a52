/*
 * Drives the rule lists of the script editor through real widgets and checks the objects that
 * result. A rule is begun with add, edit or a file drop, filled in through its sheet's name field,
 * action popup and criterion rows, and ended with OK or cancel; after that the tests read the
 * list, the rule's decision tree or the object context. Two lists, rules and archiveRules, each
 * have their own table and sheet but share one context. What reaches the daemon is read back from
 * monitor, by counting and comparing the recorded arguments.
 */
#include "RuleSheetFixture.h"

#include "core/model/Root.h"
#include "core/store/FetchRequest.h"
#include "core/store/ObjectContext.h"
#include "editor/rules/CriterionKinds.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

namespace {

using RuleSheetLists = RuleSheetFixture;

// Drops the files on the table as a file manager's drag does; whether the table took them.
bool dropFiles(QTableView& table, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = table.viewport()->rect().center();
    // An item view gets its drag events through the viewport, so all three go there, in the order
    // Qt uses: enter, move, drop. The events keep only a pointer to data; sendEvent returns after
    // the handling, so the local object lives long enough.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    enter.setDropAction(Qt::LinkAction);
    QApplication::sendEvent(table.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    move.setDropAction(Qt::LinkAction);
    QApplication::sendEvent(table.viewport(), &move);
    // In a real drag no drop follows a refused move, so the answer is already no here.
    if (!move.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    drop.setDropAction(Qt::LinkAction);
    QApplication::sendEvent(table.viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

// Covers three endings in a row: OK on a new rule, cancel on a new rule, and Cancel on an existing
// rule with changes typed in.
TEST_F(RuleSheetLists, ANewRuleJoinsTheListOnlyWhenItsSheetEndsWithOK) {
    rules->add();
    ASSERT_TRUE(rules->inNewRule());
    EXPECT_TRUE(sheetOf(*rules).isVisible());
    EXPECT_EQ(sheetOf(*rules).windowModality(), Qt::WindowModal);
    // The rule being edited is not part of the list while its sheet is open; OK is what adds it.
    EXPECT_TRUE(rules->arrangedObjects().isEmpty());
    sheetOf(*rules).ruleNameTextField()->setText(QStringLiteral("Scratch files"));
    CriterionView* row = criteriaOf(*rules).newBasicCriterion();
    row->goToAttribute(kAttrExtension);
    row->textField()->setText(QStringLiteral("tmp"));
    clickOK(*rules);
    EXPECT_FALSE(rules->inNewRule());
    EXPECT_FALSE(sheetOf(*rules).isVisible());
    ASSERT_EQ(ruleNames(*rules), QStringList({"Scratch files"}));
    // The pointer is used again at the end of the test: the cancelled edit has to leave this same
    // object in the list, with its old values.
    auto* rule = rules->ruleAt(0);
    // The action popup was not touched, so 1 is what the sheet of this list starts with.
    EXPECT_EQ(rule->action(), 1);
    EXPECT_EQ(rule->value(u"order").toDouble(), 0.0);
    ASSERT_EQ(rule->decisionTree()->members().size(), 1);
    EXPECT_EQ(rule->decisionTree()->members().first()->value(u"text").toString(),
              QStringLiteral("tmp"));

    // Cancelled, a new rule leaves the list as it was; an edited one keeps what it had.
    rules->add();
    sheetOf(*rules).ruleNameTextField()->setText(QStringLiteral("Never"));
    rules->closeEditRuleSheet(false);
    EXPECT_EQ(ruleNames(*rules), QStringList({"Scratch files"}));
    // A double click on the rule's name opens its sheet.
    const QRect cell = rulesTable.visualRect(rules->index(0, RuleArrayController::kNameColumn));
    // An item view takes a double click as one only on the index that was pressed last, so a plain
    // click goes first.
    QTest::mouseClick(rulesTable.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(rulesTable.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(sheetOf(*rules).isVisible());
    EXPECT_EQ(sheetOf(*rules).ruleNameTextField()->text(), QStringLiteral("Scratch files"));
    EXPECT_EQ(criteriaOf(*rules).rootView()->children().size(), 1);
    // Three changes that Cancel has to drop together: the name, the action (1 to 2) and a second
    // criterion row. Afterwards the rule must still have its old name, action 1 and one member.
    sheetOf(*rules).ruleNameTextField()->setText(QStringLiteral("Renamed"));
    choose(sheetOf(*rules).actionPopup(), 2);
    criteriaOf(*rules).newBasicCriterion();
    QTest::mouseClick(
        sheetOf(*rules).findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
        Qt::LeftButton);
    EXPECT_EQ(ruleNames(*rules), QStringList({"Scratch files"}));
    EXPECT_EQ(rule->action(), 1);
    EXPECT_EQ(rule->decisionTree()->members().size(), 1);
}

// Checks orphans() after each way a criterion tree can be stored, replaced, discarded or copied.
// An empty map means that no criterion lacks an owner.
TEST_F(RuleSheetLists, NoCriterionIsLeftWithoutAnOwnerAfterStoringRemovingOrCancelling) {
    const QMap<QString, int> none;
    rules->add();
    criteriaOf(*rules).newBooleanCriterion();
    criteriaOf(*rules).newBasicCriterion();
    clickOK(*rules);
    EXPECT_EQ(orphans(), none);

    // Stored again after editing: the tree it replaces goes.
    rulesTable.selectRow(0);
    rules->edit();
    criteriaOf(*rules).newBasicCriterion();
    clickOK(*rules);
    EXPECT_EQ(orphans(), none);

    rules->add();
    criteriaOf(*rules).newBasicCriterion();
    rules->closeEditRuleSheet(false);
    EXPECT_EQ(orphans(), none);

    // The copy goes to the end, so row 0 is still the original and is the one removed. The rule
    // had no name, hence " Copy" for the copy, whose order drops from 1 to 0 as the list is
    // numbered again.
    ASSERT_TRUE(rules->duplicateRulesAtIndexes({0}));
    rulesTable.selectRow(0);
    rules->remove();
    EXPECT_EQ(ruleNames(*rules), QStringList({" Copy"}));
    EXPECT_EQ(rules->ruleAt(0)->value(u"order").toDouble(), 0.0);
    EXPECT_EQ(orphans(), none);

    // What the store holds agrees: every criterion saved belongs to the one rule left.
    ASSERT_TRUE(context().save().ok());
    auto counted = context().count(store::FetchRequest{QStringLiteral("RuleCriterion")});
    ASSERT_TRUE(counted.ok());
    // The first sheet gave the top group, a group and a row, and the later edit a second row. The
    // duplicate copied these four, and removing the original took its own four away, so 4 remain
    // and not 8.
    EXPECT_EQ(counted.value(), 4); // the top group, its group and two rows
}

TEST_F(RuleSheetLists, SwitchingARuleOffMakesTheDaemonForgetItsOwnScriptsMonitorData) {
    rules->add();
    clickOK(*rules);
    // Another script with its own roots and rules is left alone.
    auto* other = context().insertAs<model::RunScript>(QStringLiteral("RunScript"));
    // The other script gets a root too, so that a message naming every root in the context would
    // differ from the expected one.
    other->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
    other->addToMany(u"roots", context().insert(QStringLiteral("PathRoot")));
    QStringList uuids;
    // The daemon is sent one argument: the uuids of this script's roots, sorted and joined with
    // commas. Sorting here makes the comparison independent of the order in which rootsArray gives
    // them.
    for (const model::Root* root : script->rootsArray())
        uuids << root->uuid();
    uuids.sort();
    const QModelIndex enabled = rules->index(0, RuleArrayController::kEnabledColumn);
    EXPECT_EQ(enabled.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    rulesTable.setFocus();
    // Space toggles the check box of the current cell, so the enabled column has to be current and
    // the table focused.
    rulesTable.setCurrentIndex(enabled);
    // Once before the rule was first saved, once after.
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        if (saved) {
            ASSERT_TRUE(context().save().ok());
        }
        // Counted afresh in each pass, so that exactly one message per toggle is required, for
        // switching on as well as off.
        const qsizetype before = monitor->argumentsOf(QStringLiteral("stopMonitoringRoots")).size();
        QTest::keyClick(&rulesTable, Qt::Key_Space);
        // The rule starts enabled. The first pass switches it off while saved is false, the second
        // on again while saved is true, so saved is also the expected state.
        EXPECT_EQ(rules->ruleAt(0)->enabled(), saved);
        const QStringList sent = monitor->argumentsOf(QStringLiteral("stopMonitoringRoots"));
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.last(), uuids.join(u','));
    }
}

TEST_F(RuleSheetLists, DuplicatesAreIndependentCopiesAtTheEndOfTheList) {
    rules->add();
    sheetOf(*rules).ruleNameTextField()->setText(QStringLiteral("Caches"));
    choose(sheetOf(*rules).actionPopup(), 2);
    criteriaOf(*rules).newBasicCriterion();
    clickOK(*rules);
    // A new rule is enabled and has action 1; with false and 2 set here, a copy that merely kept
    // the defaults would be noticed.
    rules->ruleAt(0)->setValue(u"enabled", false);
    ASSERT_TRUE(rules->duplicateRulesAtIndexes({0}));
    ASSERT_EQ(ruleNames(*rules), QStringList({"Caches", "Caches Copy"}));
    model::Rule* copy = rules->ruleAt(1);
    EXPECT_FALSE(copy->enabled());
    EXPECT_EQ(copy->action(), 2);
    EXPECT_EQ(copy->value(u"order").toDouble(), 1.0);
    // Equal contents in separate tree objects: a shared tree would let an edit of the copy change
    // the original.
    EXPECT_NE(copy->decisionTree(), rules->ruleAt(0)->decisionTree());
    EXPECT_EQ(copy->decisionTree()->members().size(), 1);

    // A copy drag onto the first row puts the copy first and numbers the list again.
    ASSERT_TRUE(dragRows(rulesTable, {1}, rulesTable, 0, Qt::ControlModifier));
    // Row 1, "Caches Copy", was copied to position 0 and gained another " Copy"; the two older
    // rules moved down to 1 and 2 unchanged.
    EXPECT_EQ(ruleNames(*rules), QStringList({"Caches Copy Copy", "Caches", "Caches Copy"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rules->ruleAt(i)->value(u"order").toDouble(), double(i));

    // A move renumbers too and makes the daemon forget the script's monitor data.
    const qsizetype forgotten = monitor->argumentsOf(QStringLiteral("stopMonitoringRoots")).size();
    // Without the Control key the drag is a move. Position 3 lies past the last of three rows, so
    // row 0 ends up last.
    ASSERT_TRUE(dragRows(rulesTable, {0}, rulesTable, 3));
    EXPECT_EQ(ruleNames(*rules), QStringList({"Caches", "Caches Copy", "Caches Copy Copy"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rules->ruleAt(i)->value(u"order").toDouble(), double(i));
    EXPECT_EQ(monitor->argumentsOf(QStringLiteral("stopMonitoringRoots")).size(), forgotten + 1);
    // Rows dragged from the other list are refused.
    archiveRules->add();
    clickOK(*archiveRules);
    ASSERT_EQ(archiveRules->arrangedObjects().size(), 1);
    EXPECT_FALSE(dragRows(archiveTable, {0}, rulesTable, 0));
    EXPECT_EQ(rules->arrangedObjects().size(), 3);
    EXPECT_EQ(archiveRules->arrangedObjects().size(), 1);
}

// A drop on the table works like add with a criterion row filled in for each path; nothing is
// stored until OK.
TEST_F(RuleSheetLists, DroppedFilesOpenTheSheetOnANewRuleOfTheirPaths) {
    const QStringList paths = {dir.writeFile(QStringLiteral("one.txt"), "1"),
                               dir.writeFile(QStringLiteral("two.txt"), "2"),
                               dir.makeFolder(QStringLiteral("three"))};
    ASSERT_TRUE(dropFiles(archiveTable, paths));
    ASSERT_TRUE(archiveRules->inNewRule());
    EXPECT_EQ(sheetOf(*archiveRules).actionPopup()->currentData().toInt(), 2);
    CriterionView* top = criteriaOf(*archiveRules).rootView();
    // One rule has to match any of the files, so the rows are joined by an "any" group, which is
    // stored as ORRuleCriterion below.
    EXPECT_EQ(top->relationPopUp()->currentData().toInt(), kGroupAny);
    ASSERT_EQ(top->children().size(), 3);
    // Rows keep the order of the dropped paths, and the folder is treated like the two files.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top->children()[i]->attr(), kAttrSpecificFile);
        EXPECT_EQ(top->children()[i]->textField()->text(), paths[i]);
    }
    clickOK(*archiveRules);
    model::Rule* rule = archiveRules->ruleAt(0);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->action(), 2);
    EXPECT_EQ(rule->decisionTree()->entityName(), QStringLiteral("ORRuleCriterion"));
    for (const model::RuleCriterion* member : rule->decisionTree()->members())
        EXPECT_EQ(member->rel(), 4);
    EXPECT_TRUE(rules->arrangedObjects().isEmpty());
}

TEST_F(RuleSheetLists, TheRuleSheetOffersEveryItemActionDirectoryIncluded) {
    rules->add();
    QComboBox* actions = sheetOf(*rules).actionPopup();
    const QStringList titles = {"Nothing",  "Excluded", "Delete",   "Copy",
                                "Conflict", "Error",    "Directory"};
    ASSERT_EQ(actions->count(), titles.size());
    // In this popup an item's data equals its position, from 0 for "Nothing" to 6 for "Directory";
    // that is why the last item is stored as action 6 below.
    for (int code = 0; code < titles.size(); ++code) {
        EXPECT_EQ(actions->itemText(code), titles[code]);
        EXPECT_EQ(actions->itemData(code).toInt(), code);
    }

    // Chosen with the keyboard, the last item is stored and shown again when the rule reopens.
    sheetOf(*rules).ruleNameTextField()->setText(QStringLiteral("Packages"));
    CriterionView* row = criteriaOf(*rules).newBasicCriterion();
    row->goToAttribute(kAttrExtension);
    row->textField()->setText(QStringLiteral("app"));
    actions->setFocus();
    QTest::keyClick(actions, Qt::Key_End);
    EXPECT_EQ(actions->currentText(), QStringLiteral("Directory"));
    clickOK(*rules);
    ASSERT_EQ(ruleNames(*rules), QStringList({"Packages"}));
    EXPECT_EQ(rules->ruleAt(0)->action(), 6);
    rulesTable.selectRow(0);
    rules->edit();
    EXPECT_EQ(sheetOf(*rules).actionPopup()->currentText(), QStringLiteral("Directory"));
    rules->closeEditRuleSheet(false);
}

TEST_F(RuleSheetLists, TheArchiveSheetOffersItsTwoActionsAndOKWaitsForAcceptableInput) {
    archiveRules->add();
    QComboBox* actions = sheetOf(*archiveRules).actionPopup();
    ASSERT_EQ(actions->count(), 2);
    EXPECT_EQ(actions->itemText(0), QStringLiteral("Stop evaluating rules"));
    // Here data and position differ: item 0 carries 3 and item 1 carries 2. The stored action must
    // therefore come from the item's data, never from its index.
    EXPECT_EQ(actions->itemData(0).toInt(), 3);
    EXPECT_EQ(actions->itemText(1), QStringLiteral("Don't archive"));
    EXPECT_EQ(actions->itemData(1).toInt(), 2);
    EXPECT_EQ(actions->currentData().toInt(), 2);

    CriterionView* row = criteriaOf(*archiveRules).newBasicCriterion();
    row->goToAttribute(kAttrCreator);
    row->typeField()->setFocus();
    // Three letters are not acceptable input, so OK stays disabled; the fourth enables it.
    QTest::keyClicks(row->typeField(), QStringLiteral("abc"));
    EXPECT_FALSE(sheetOf(*archiveRules).editRuleOKButton()->isEnabled());
    QTest::keyClicks(row->typeField(), QStringLiteral("d"));
    EXPECT_TRUE(sheetOf(*archiveRules).editRuleOKButton()->isEnabled());
    clickOK(*archiveRules);
    // The four letters are packed into one number with the first in the highest byte: 'a' is 0x61
    // and 'd' 0x64, so "abcd" becomes 0x61626364.
    EXPECT_EQ(
        archiveRules->ruleAt(0)->decisionTree()->members().first()->value(u"creator").toUInt(),
        0x61626364u);
}

TEST_F(RuleSheetLists, WithoutAScriptTheCommandsDoNothingAndADropIsTakenWithoutASheet) {
    // With nothing selected there is no current script, and so no owner for a new rule.
    scripts().setSelectedObjects({});
    ASSERT_EQ(delegate->currentScript(), nullptr);
    rules->add();
    EXPECT_EQ(rules->ruleEditPanel(), nullptr);
    EXPECT_FALSE(rules->duplicateRulesAtIndexes({0}));
    rules->edit();
    // The table still accepts the drop, but no sheet may open for it.
    EXPECT_TRUE(dropFiles(rulesTable, {dir.writeFile(QStringLiteral("x"), "x")}));
    EXPECT_EQ(rules->ruleEditPanel(), nullptr);
    // Counted by entity and not through a list, since a rule that joined no list would not show in
    // either one.
    auto made = context().count(store::FetchRequest{QStringLiteral("Rule")});
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.value(), 0);
    EXPECT_EQ(orphans(), (QMap<QString, int>()));
}
