/*
 * Fills a rule sheet with a date row and an any-group of a name and a size row, then saves a
 * picture of it below the build directory. The test checks that the rows are visible and the image
 * is written, but compares no pixels.
 */
#include "RuleSheetFixture.h"

#include "editor/base/DeletingOutlineView.h"
#include "editor/rules/CriterionKinds.h"

#include <QDateTimeEdit>
#include <QDir>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

using RuleSheetScreenshot = RuleSheetFixture;

// The sheet with a nested group, a date row and a size row, for review.
TEST_F(RuleSheetScreenshot, TheSheetWithANestedGroupADateRowAndASizeRow) {
    rules->add();
    RuleSheet& sheet = sheetOf(*rules);
    sheet.ruleNameTextField()->setText(QStringLiteral("Old scratch files"));
    ProCriteriaController& criteria = criteriaOf(*rules);
    CriterionView* date = criteria.newBasicCriterion();
    date->goToAttribute(kAttrDateModified);
    choose(date->relationPopUp(), kRelLessThan);
    date->dateField()->setDateTime(QDateTime(QDate(2024, 1, 31), QTime(18, 0)));
    CriterionView* group = criteria.newBooleanCriterion();
    choose(group->relationPopUp(), kGroupAny);
    // Makes the name and size rows go into the group.
    criteria.rowPressed(group);
    CriterionView* name = criteria.newBasicCriterion();
    name->goToAttribute(kAttrName);
    choose(name->relationPopUp(), kRelEndsWith);
    name->textField()->setText(QStringLiteral(".tmp"));
    CriterionView* size = criteria.newBasicCriterion();
    size->goToAttribute(kAttrSize);
    choose(size->relationPopUp(), kRelGreaterThan);
    size->sizeField()->setText(QStringLiteral("1"));
    choose(size->sizeUnitPopUp(), 6);
    criteria.rowPressed(size);

    sheet.resize(820, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Placed again after the resize and once the window is exposed, so the rows fit the size that
    // is grabbed; the short wait lets pending events run.
    criteria.placeRowViews();
    QTest::qWait(50);
    for (CriterionView* row : criteria.visibleRows())
        EXPECT_TRUE(row->isVisible());

    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    // Also succeeds if the folder already exists.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/rule-sheet.png");
    EXPECT_TRUE(sheet.grab().save(path)) << path.toStdString();
}
