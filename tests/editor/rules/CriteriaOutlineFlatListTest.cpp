/*
 * Checks the flat editor of a rule's criteria, from loading through editing to storing. A rule
 * built in the store is given to the controller, which fills an area widget with rows; the tests
 * then press the rows' own buttons, tab through their fields, or save. Saving is judged by the
 * tree the rule holds afterwards, both when it succeeds and when a row refuses its value. The flat
 * list has its own window beside the one the base fixture opens.
 */
#include "CriteriaOutlineFixture.h"

#include "editor/rules/CriteriaController.h"
#include "editor/rules/CriterionKinds.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

namespace {

// The flat list of rows, all joined by the sheet's any/all choice.
class CriteriaOutlineFlatList : public CriteriaOutlineFixture {
protected:
    void SetUp() override {
        CriteriaOutlineFixture::SetUp();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(ruleName);
        layout->addWidget(area);
        flat = std::make_unique<CriteriaController>(area, ruleName);
        window.show();
    }
    // The controller goes before the base tears down its windows, and before the area and name
    // field it was given, which live until the fixture itself is destroyed.
    void TearDown() override {
        flat.reset();
        CriteriaOutlineFixture::TearDown();
    }
    QStringList texts() const {
        QStringList shown;
        for (const CriterionView* row : flat->criteria())
            shown << row->textField()->text();
        return shown;
    }
    // The first tool button adds and the last one deletes, so the count of two is checked before
    // the last is judged. isVisibleTo asks whether the button would show if the row did, which
    // keeps the answer independent of the window's state.
    static bool deletable(const CriterionView* row) {
        const QList<QToolButton*> buttons = row->findChildren<QToolButton*>();
        return buttons.size() == 2 && buttons.last()->isEnabled() &&
               buttons.last()->isVisibleTo(row);
    }

    QWidget window;
    QLineEdit* ruleName = new QLineEdit(&window);
    QWidget* area = new QWidget(&window);
    std::unique_ptr<CriteriaController> flat;
};

} // namespace

TEST_F(CriteriaOutlineFlatList, RowsFollowTheirOrderAndTheLastRowCantBeDeleted) {
    // The members are given with orders 1, 2 and 0, so a list that kept the order of insertion
    // would read b, c, a.
    model::Rule* rule =
        ruleWithTree(group("ANDRuleCriterion", {name("b", 1), name("c", 2), name("a", 0)}));
    flat->initWithRule(rule);
    EXPECT_EQ(texts(), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(deletable(flat->criteria().first()));

    // The rows' own buttons delete and add.
    QTest::mouseClick(flat->criteria()[1]->findChildren<QToolButton*>().last(), Qt::LeftButton);
    EXPECT_EQ(texts(), QStringList({"a", "c"}));
    // With b gone, index 1 is now c. This deletes through the controller, where the step above
    // used the row's button.
    flat->delCriterion(flat->criteria()[1]);
    EXPECT_EQ(texts(), QStringList({"a"}));
    EXPECT_FALSE(deletable(flat->criteria().first()));
    QTest::mouseClick(flat->criteria()[0]->findChildren<QToolButton*>().first(), Qt::LeftButton);
    // Stops the test here if no row was added, since the next line indexes the second row.
    ASSERT_EQ(flat->criteria().size(), 2);
    EXPECT_EQ(flat->criteria()[1]->attr(), kAttrSpecificFile);
    EXPECT_TRUE(deletable(flat->criteria().first()));

    // Tab leads from the rule's name through the rows' fields.
    window.activateWindow();
    // Keyboard focus depends on the window being active, which the window system may grant with a
    // delay.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ruleName->setFocus();
    QTest::keyClick(ruleName, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), flat->criteria()[0]->firstInputField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), flat->criteria()[1]->firstInputField());

    // A rule without criteria opens with one blank row.
    flat->initWithRule(ruleWithTree(criterion("ORRuleCriterion")));
    ASSERT_EQ(flat->criteria().size(), 1);
    EXPECT_EQ(flat->criteria().first()->attr(), kAttrSpecificFile);
}

TEST_F(CriteriaOutlineFlatList, StoringMakesANewTopNodeOfTheRowsAndDeletesTheOldTree) {
    model::Rule* rule = ruleWithTree(group("ANDRuleCriterion", {name("x", 0), name("y", 1)}));
    // Taken before saving, because the rule points to another node afterwards.
    model::RuleCriterion* old = rule->decisionTree();
    flat->initWithRule(rule);
    // The rule was loaded with an AND node on top; false as the second argument makes the stored
    // top an OR node, and true as the third becomes the match-all value of the top and its
    // members.
    ASSERT_TRUE(flat->saveCriteriaToRule(*context, false, true).ok());
    const model::RuleCriterion* top = rule->decisionTree();
    EXPECT_EQ(top->entityName(), QStringLiteral("ORRuleCriterion"));
    EXPECT_TRUE(top->matchAll());
    EXPECT_TRUE(old->isDeleted());
    QStringList stored;
    for (const model::RuleCriterion* member : top->members()) {
        stored << member->value(u"text").toString();
        EXPECT_TRUE(member->matchAll());
    }
    EXPECT_EQ(stored, QStringList({"x", "y"}));

    // A row that holds a refused value stores nothing.
    flat->criteria().first()->goToAttribute(kAttrType);
    const model::RuleCriterion* kept = rule->decisionTree();
    const Status refused = flat->saveCriteriaToRule(*context, true, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kCriterionRefused);
    // The same node is still in place, so a refusal comes before the old tree is replaced.
    EXPECT_EQ(rule->decisionTree(), kept);
}
