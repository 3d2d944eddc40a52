/*
 * Follows one rule from the sheet's widgets to the engine's decision about real files. The test
 * writes four files, fills in the sheet with menu choices and keys, and checks the criterion tree
 * that OK leaves in the rule. Then it saves, runs the preview and compares the action reported for
 * each file. Checking the tree first tells a sheet that builds the wrong rule from an engine that
 * matches a right one wrongly.
 */
#include "engine/scan/PreviewProgramFixture.h"

#include "CriterionRowFixture.h"

#include "core/model/Rule.h"
#include "core/model/RuleCriterion.h"
#include "core/model/RunScript.h"
#include "editor/rules/CriterionKinds.h"
#include "editor/rules/CriterionView.h"
#include "editor/rules/ProCriteriaController.h"
#include "editor/rules/RuleArrayController.h"
#include "editor/rules/RuleSheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

namespace {

// The same numbers serve for the action stored in the rule and for the one the preview reports.
constexpr qint32 kActionExcluded = 1;
constexpr qint32 kActionCopy = 3;

using RuleSheetPreview = PreviewProgramFixture;

} // namespace

// A rule built in the sheet, "all of (name ends with .tmp, or size over 1 MB)", excludes the
// files it should when the real engine previews the script.
TEST_F(RuleSheetPreview, ARuleBuiltInTheSheetExcludesTheFilesItMatches) {
    const QString a = dir.makeFolder(QStringLiteral("A"));
    dir.writeFile(QStringLiteral("A/keep.txt"), "keep");
    // Seven bytes long, so only the name can exclude it. The two .bin files below are the reverse:
    // their names never match and only the size decides.
    dir.writeFile(QStringLiteral("A/notes.tmp"), "scratch");
    dir.writeFile(QStringLiteral("A/big.bin"), QByteArray(2 * 1024 * 1024, 'b'));
    dir.writeFile(QStringLiteral("A/exactly.bin"), QByteArray(1024 * 1024, 'e'));
    const QString b = dir.makeFolder(QStringLiteral("B"));
    auto* script = dynamic_cast<model::Script*>(scriptOverFolders({a, b}));
    ASSERT_NE(script, nullptr);

    // Counts over the whole test, so the final value of 1 also shows that adding the rule and
    // editing its rows caused no reset of their own.
    int resets = 0;
    RuleArrayController rules(*context, QStringLiteral("rules"),
                              {.currentScript = [&] { return script; },
                               .resetStillpassData = [&] { ++resets; },
                               .window = [] { return nullptr; }});
    QTableView table;
    rules.setRulesTableView(&table);
    rules.showScript(script);
    rules.add();
    RuleSheet& sheet = *rules.ruleEditPanel();
    sheet.ruleNameTextField()->setText(QStringLiteral("Scratch and big files"));
    choose(sheet.actionPopup(), kActionExcluded);
    ProCriteriaController& criteria = sheet.criteriaController();
    CriterionView* any = criteria.newBooleanCriterion();
    choose(any->relationPopUp(), kGroupAny);
    // Pressing the group's row makes the next criteria go inside it; the tree check below expects
    // both leaves there and not beside it.
    criteria.rowPressed(any);
    CriterionView* name = criteria.newBasicCriterion();
    choose(name->attributePopUp(), kAttrName);
    choose(name->relationPopUp(), kRelEndsWith);
    name->textField()->setFocus();
    QTest::keyClicks(name->textField(), QStringLiteral(".tmp"));
    CriterionView* size = criteria.newBasicCriterion();
    choose(size->attributePopUp(), kAttrSize);
    choose(size->relationPopUp(), kRelGreaterThan);
    // Typed keys are added to what the field holds, so a number already there would change the
    // size.
    size->sizeField()->clear();
    QTest::keyClicks(size->sizeField(), QStringLiteral("1"));
    // Tag 6 is MB, which turns the typed 1 into 1048576 bytes.
    choose(size->sizeUnitPopUp(), 6);
    QTest::mouseClick(sheet.editRuleOKButton(), Qt::LeftButton);
    EXPECT_EQ(resets, 1);

    // The tree the matching expects: all of one any-group of the two leaves.
    ASSERT_EQ(rules.arrangedObjects().size(), 1);
    model::Rule* rule = rules.ruleAt(0);
    EXPECT_EQ(rule->action(), kActionExcluded);
    const model::RuleCriterion* top = rule->decisionTree();
    EXPECT_EQ(top->entityName(), QStringLiteral("ANDRuleCriterion"));
    // Asserted, since first() below needs a member to return.
    ASSERT_EQ(top->members().size(), 1);
    const model::RuleCriterion* group = top->members().first();
    EXPECT_EQ(group->entityName(), QStringLiteral("ORRuleCriterion"));
    ASSERT_EQ(group->members().size(), 2);
    const model::RuleCriterion* nameLeaf = group->members()[0];
    EXPECT_EQ(nameLeaf->entityName(), QStringLiteral("FileNameRuleCriterion"));
    EXPECT_EQ(nameLeaf->rel(), kRelEndsWith);
    EXPECT_EQ(nameLeaf->value(u"text").toString(), QStringLiteral(".tmp"));
    const model::RuleCriterion* sizeLeaf = group->members()[1];
    EXPECT_EQ(sizeLeaf->entityName(), QStringLiteral("SizeRuleCriterion"));
    EXPECT_EQ(sizeLeaf->rel(), kRelGreaterThan);
    EXPECT_EQ(sizeLeaf->value(u"size").toULongLong(), 1048576ull);
    save();

    ASSERT_TRUE(previewReady());
    const QMap<QString, ipc::PreviewChildSummary> rows = tree();
    const QList<std::pair<QString, qint32>> expected = {
        {QStringLiteral("keep.txt"), kActionCopy},
        {QStringLiteral("notes.tmp"), kActionExcluded},
        {QStringLiteral("big.bin"), kActionExcluded},
        // Not greater than 1 MB.
        {QStringLiteral("exactly.bin"), kActionCopy},
    };
    for (const auto& [path, action] : expected) {
        SCOPED_TRACE(path.toStdString());
        // On a const map, a missing path would give a default summary and a misleading action, so
        // its presence is asserted first.
        ASSERT_TRUE(rows.contains(path));
        EXPECT_EQ(rows[path].action, action);
    }
}
