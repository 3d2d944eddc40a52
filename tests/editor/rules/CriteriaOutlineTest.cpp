/*
 * Drives the nested outline of criteria as a user would: selecting, adding, folding, scrolling,
 * dragging, deleting and storing. Most tests load one sample rule, act on the view or controller,
 * and compare the outline's text form with the expected tree. Drags are played as real drag events
 * on the viewport, with data made by the source outline's model, so both the view's and the
 * model's refusals are exercised. Row widgets lie over the outline's cells, so several tests also
 * compare their place and visibility with the cells. Stored trees are walked node by node.
 */
#include "CriteriaOutlineFixture.h"

#include "core/model/RuleCriterion.h"
#include "editor/rules/CriterionKinds.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::editor;
using namespace vorn::test;

namespace {

// The side of the target row the pointer is aimed at, one pixel inside its cell.
enum class Edge { Above, Below };

class CriteriaOutline : public CriteriaOutlineFixture {
protected:
    // all(a, b, any(c, d), e)
    void openNestedRule() {
        // Order values restart in each group: c and d are 0 and 1 inside the group, which is
        // itself 2 among its siblings.
        rule = ruleWithTree(
            group("ANDRuleCriterion",
                  {name("a", 0), name("b", 1),
                   group("ORRuleCriterion", {name("c", 0), name("d", 1)}, 2), name("e", 3)}));
        controller().initWithRule(rule);
        // A failed assertion leaves just this helper, not the calling test, but it still marks the
        // test as failed.
        ASSERT_EQ(shape(), QStringLiteral("all(a,b,any(c,d),e)"));
    }
    CriterionView* top() { return controller().rootView(); }
    // Finds the group by its place, so it holds while the group is the third row of the top. Tests
    // that move rows before it keep a pointer instead.
    CriterionView* anyGroup() { return child(top(), 2); }

    // Drags the rows from `from`'s outline to the edge of `target` in this one, through the
    // events a user's drag sends; whether the drop was taken.
    bool drag(const QList<CriterionView*>& rows, CriterionView* target, Edge edge,
              Sheet* from = nullptr) {
        Sheet& source = from ? *from : *sheet;
        QModelIndexList indexes;
        for (CriterionView* row : rows)
            indexes << source.controller->model().indexOf(row);
        // No QDrag takes ownership of the data here, so it is held until the last event has been
        // handled.
        std::unique_ptr<QMimeData> data(source.controller->model().mimeData(indexes));
        // A model that offers no data for these rows counts as a refused drag.
        if (!data) return false;
        const QRect cell = outline().visualRect(controller().model().indexOf(target));
        // For a cell from y 60 to 89 the pointer lands at 61 for Above and at 88 for Below.
        const QPoint at(cell.left() + 4, edge == Edge::Above ? cell.top() + 1 : cell.bottom() - 1);
        QWidget* viewport = outline().viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        // In a scroll area, drag events arrive at the viewport. The enter event has to come first,
        // since it opens the drag that the move and drop continue.
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        // After a refused move a real drag could not drop here, so the view gets a leave event to
        // end its drag state and no drop is sent.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(viewport, &leave);
            return false;
        }
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }

    // Set by openNestedRule; tests that build their own rule leave it null.
    model::Rule* rule = nullptr;
};

} // namespace

TEST_F(CriteriaOutline, ARuleWithoutCriteriaOpensWithOneTopGroupOfAll) {
    // An empty tree gives an "all" group for either entity, so even an OR node on top opens as
    // "all" when it has no members.
    for (const char* entity : {"ANDRuleCriterion", "ORRuleCriterion"}) {
        SCOPED_TRACE(entity);
        controller().initWithRule(ruleWithTree(criterion(entity)));
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(shape(), QStringLiteral("all()"));
        // Called without a parent, rowCount counts the top level, which holds just the top group.
        EXPECT_EQ(controller().model().rowCount(), 1);
        EXPECT_FALSE(sheet->deleteButton->isEnabled());
    }
    controller().initWithRule(ruleWithTree(nullptr));
    EXPECT_EQ(shape(), QStringLiteral("all()"));
}

TEST_F(CriteriaOutline, NewRowsGoIntoTheSelectedGroupOrTheGroupOfTheSelectedRow) {
    openNestedRule();
    // The selected row c is not a group, so the new row goes to the end of c's group rather than
    // right after c.
    select({child(anyGroup(), 0)});
    CriterionView* added = controller().newBasicCriterion();
    EXPECT_EQ(added->parentCrit(), anyGroup());
    EXPECT_EQ(anyGroup()->children().last(), added);
    EXPECT_EQ(added->attr(), kAttrSpecificFile);

    select({anyGroup()});
    CriterionView* nested = controller().newBooleanCriterion();
    EXPECT_EQ(nested->parentCrit(), anyGroup());
    EXPECT_TRUE(nested->isGroup());

    // With nothing selected, the top group takes the new row. It is added at the end, so the any
    // group stays at index 2.
    outline().clearSelection();
    EXPECT_EQ(controller().newBasicCriterion()->parentCrit(), top());
    // Every row is laid over its cell in the outline, sub-rows indented.
    for (CriterionView* row : controller().visibleRows()) {
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->geometry().top(),
                  outline().visualRect(controller().model().indexOf(row)).top());
    }
    // c is one level deeper than a, so it has to start further to the right.
    EXPECT_GT(child(anyGroup(), 0)->geometry().left(), child(top(), 0)->geometry().left());
}

TEST_F(CriteriaOutline, FoldingAGroupHidesItsRowsAndLeavesThemOutOfTheKeyboardLoop) {
    openNestedRule();
    outline().collapse(controller().model().indexOf(anyGroup()));
    EXPECT_FALSE(child(anyGroup(), 0)->isVisible());
    // The folded rows still exist and can be reached through their group; they are just left out
    // of the visible list.
    EXPECT_FALSE(controller().visibleRows().contains(child(anyGroup(), 1)));
    EXPECT_TRUE(child(top(), 3)->isVisible());
    // Tab leads from the name field to a's field, b's, then past the folded group to e's.
    sheet->window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet->window));
    sheet->name->setFocus();
    QWidget* expected[] = {child(top(), 0)->firstInputField(), child(top(), 1)->firstInputField(),
                           child(top(), 3)->firstInputField()};
    // Each key goes to the widget that has focus at that moment, so one wrong step makes the
    // following ones fail too.
    for (QWidget* field : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
    outline().expand(controller().model().indexOf(anyGroup()));
    EXPECT_TRUE(child(anyGroup(), 1)->isVisible());
}

TEST_F(CriteriaOutline, RowsFollowTheirCellsAsTheOutlineScrolls) {
    openNestedRule();
    // Seven sample rows and twenty more overflow the 400-pixel window; the assertion on the scroll
    // range confirms it.
    for (int i = 0; i < 20; ++i)
        controller().newBasicCriterion();
    QScrollBar* bar = outline().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Bottom, middle and back to the top, so rows must reappear as well as disappear.
    for (int value : {bar->maximum(), bar->maximum() / 2, 0}) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        const QRect area = outline().viewport()->rect();
        int shown = 0;
        for (CriterionView* row : controller().visibleRows()) {
            const QRect cell = outline().visualRect(controller().model().indexOf(row));
            // A cell that is partly in view counts, so its row must be shown even when it is cut
            // off at an edge.
            const bool inView = cell.intersects(area);
            EXPECT_EQ(row->isVisible(), inView);
            if (!inView) continue;
            ++shown;
            EXPECT_EQ(row->geometry().top(), cell.top());
        }
        // Guards the loop above: with no row in view the position would go unchecked, and with
        // every row in view the hiding would.
        EXPECT_GT(shown, 0);
        EXPECT_LT(shown, controller().visibleRows().size());
    }
}

TEST_F(CriteriaOutline, DraggingRowsBetweenGroupsKeepsTheTreeWhole) {
    openNestedRule();
    // Kept as a pointer because the drags below change the group's index: c and d landing above a
    // push it from 1 to 3.
    CriterionView* any = anyGroup();
    // b into the any group, above d.
    ASSERT_TRUE(drag({child(top(), 1)}, child(any, 1), Edge::Above));
    EXPECT_EQ(shape(), QStringLiteral("all(a,any(c,b,d),e)"));
    // c and d out of it, above a.
    ASSERT_TRUE(drag({child(any, 0), child(any, 2)}, child(top(), 0), Edge::Above));
    EXPECT_EQ(shape(), QStringLiteral("all(c,d,a,any(b),e)"));
    // Rows 0 and 1 of a group to its end: the others first, then the two in their order.
    ASSERT_TRUE(drag({child(top(), 0), child(top(), 1)}, child(top(), 4), Edge::Below));
    // The drop position after e is 5, counted with c and d still at 0 and 1. Taking those two out
    // first moves the end to 3, which is where they must land.
    EXPECT_EQ(shape(), QStringLiteral("all(a,any(b),e,c,d)"));

    // Stored, the tree has the outline's shape, numbered in outline order.
    ASSERT_TRUE(controller().saveCriteriaToRule(*context, true, false).ok());
    QStringList stored;
    // A std::function, because the lambda has to call itself by name.
    const std::function<void(const model::RuleCriterion*)> walk =
        [&](const model::RuleCriterion* node) {
            const QList<model::RuleCriterion*> members = node->members();
            for (int i = 0; i < members.size(); ++i) {
                // Numbering starts again in each group: b is 0 in its group, while c is 3 under
                // the top.
                EXPECT_EQ(members[i]->value(u"order").toDouble(), double(i));
                EXPECT_EQ(members[i]->parentCriterion(), node);
                // A name row is recorded by its text and anything else by its entity name, so the
                // list shows where the group stands among the rows.
                stored << (members[i]->members().isEmpty() &&
                                   members[i]->entityName() ==
                                       QStringLiteral("FileNameRuleCriterion")
                               ? members[i]->value(u"text").toString()
                               : members[i]->entityName());
                walk(members[i]);
            }
        };
    walk(rule->decisionTree());
    // Parents come before their members, so b directly follows its group.
    EXPECT_EQ(stored, QStringList({"a", "ORRuleCriterion", "b", "e", "c", "d"}));
}

TEST_F(CriteriaOutline, AGroupDraggedWithItsOwnRowMovesAloneAndNeverIntoItself) {
    openNestedRule();
    // d is selected along with the group that contains it. The group carries d along, so moving d
    // separately as well would pull it out and give any(c).
    ASSERT_TRUE(drag({anyGroup(), child(anyGroup(), 1)}, child(top(), 0), Edge::Above));
    EXPECT_EQ(shape(), QStringLiteral("all(any(c,d),a,b,e)"));

    // The group is now at index 0, where anyGroup() would return b.
    CriterionView* group = child(top(), 0);
    EXPECT_FALSE(drag({group}, child(group, 1), Edge::Above));
    // The top row is never dragged, nor is anything dropped beside it.
    EXPECT_FALSE(drag({top()}, child(group, 0), Edge::Above));
    EXPECT_FALSE(drag({child(top(), 1)}, top(), Edge::Above));
    EXPECT_EQ(shape(), QStringLiteral("all(any(c,d),a,b,e)"));
}

TEST_F(CriteriaOutline, RowsDraggedFromAnotherWindowAreRefused) {
    openNestedRule();
    // The second window has a controller and model of its own, over the same store; the fixture's
    // tear-down releases it.
    other = std::make_unique<Sheet>();
    other->controller->initWithRule(
        ruleWithTree(group("ANDRuleCriterion", {name("x", 0), name("y", 1)})));
    CriterionView* x = child(other->controller->rootView(), 0);
    EXPECT_FALSE(drag({x}, child(top(), 0), Edge::Above, other.get()));
    EXPECT_EQ(shape(), QStringLiteral("all(a,b,any(c,d),e)"));
    // Refusal must leave the source alone as well: x keeps its parent in the other outline.
    EXPECT_EQ(x->parentCrit(), other->controller->rootView());

    // Even offered to the model directly, a foreign drag moves nothing.
    std::unique_ptr<QMimeData> foreign(
        other->controller->model().mimeData({other->controller->model().indexOf(x)}));
    // Row 0 under the top group is the place above a. Calling the model directly skips the view's
    // events, so the model has to refuse by itself.
    EXPECT_FALSE(controller().model().dropMimeData(foreign.get(), Qt::MoveAction, 0, 0,
                                                   controller().model().indexOf(top())));
    EXPECT_EQ(shape(), QStringLiteral("all(a,b,any(c,d),e)"));
}

TEST_F(CriteriaOutline, DeleteRemovesTheSelectedRowWithItsRowsButNeverTheTopRow) {
    openNestedRule();
    select({top()});
    // The button and the key are checked separately, as each is its own way to delete.
    EXPECT_FALSE(sheet->deleteButton->isEnabled());
    outline().setFocus();
    QTest::keyClick(&outline(), Qt::Key_Delete);
    EXPECT_EQ(shape(), QStringLiteral("all(a,b,any(c,d),e)"));
    EXPECT_TRUE(child(top(), 0)->isVisible());

    select({anyGroup()});
    EXPECT_TRUE(sheet->deleteButton->isEnabled());
    // A QPointer turns null when its object is destroyed, so this shows that c was deleted with
    // its group and not merely taken out of the tree.
    QPointer<CriterionView> c = child(anyGroup(), 0);
    QTest::keyClick(&outline(), Qt::Key_Backspace);
    EXPECT_EQ(shape(), QStringLiteral("all(a,b,e)"));
    EXPECT_TRUE(c.isNull());

    select({child(top(), 0)});
    QTest::mouseClick(sheet->deleteButton, Qt::LeftButton);
    EXPECT_EQ(shape(), QStringLiteral("all(b,e)"));
    // With a modifier Delete is not a command of the outline.
    select({child(top(), 0)});
    // a is already gone, so b is selected here and has to survive.
    QTest::keyClick(&outline(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(shape(), QStringLiteral("all(b,e)"));
}

TEST_F(CriteriaOutline, StoringGivesEveryNodeTheSheetsMatchAllAndTheTopRowsKind) {
    openNestedRule();
    model::RuleCriterion* old = rule->decisionTree();
    // The top was loaded as "all". The popup's choice decides the stored kind, even though the
    // save below passes true as its second argument.
    choose(top()->relationPopUp(), kGroupAny);
    ASSERT_TRUE(controller().saveCriteriaToRule(*context, true, true).ok());
    model::RuleCriterion* stored = rule->decisionTree();
    EXPECT_EQ(stored->entityName(), QStringLiteral("ORRuleCriterion"));
    EXPECT_TRUE(old->isDeleted());
    int nodes = 0;
    const std::function<void(const model::RuleCriterion*)> walk =
        [&](const model::RuleCriterion* node) {
            ++nodes;
            EXPECT_TRUE(node->matchAll());
            for (const model::RuleCriterion* member : node->members())
                walk(member);
        };
    walk(stored);
    // The top, a, b, the any group, c, d and e make seven, so the match-all check has reached the
    // whole tree.
    EXPECT_EQ(nodes, 7);
}
