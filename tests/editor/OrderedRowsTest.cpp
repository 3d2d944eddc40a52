/*
 * Tests for tables whose rows follow a stored order: a script's rules under a DNDArrayController,
 * and a batch's members under a BatchScriptArrayController. Each fixture builds its objects in the
 * store, hands them to a controller and shows that controller in a DeletingTableView. The tests
 * then send real key and drag events to the table and read the result back from the store or from
 * the controller. Deleting a rule renumbers the rules left, while taking a member out of a batch
 * leaves the scripts' own order alone. Two further tests cover the outline's delete request and
 * widgets placed in table rows, which use models of their own.
 */
#include "EditorTestSupport.h"

#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "editor/base/DNDArrayController.h"
#include "editor/base/DeletingOutlineView.h"
#include "editor/base/DeletingTableView.h"
#include "editor/base/MovedRows.h"
#include "editor/base/SubviewTableViewCell.h"
#include "editor/base/TableViewKeyNotification.h"
#include "editor/scripts/BatchScriptArrayController.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A script's rules A, B, C, D in a table of their own.
class OrderedRows : public ScriptsListFixture {
protected:
    void SetUp() override {
        ScriptsListFixture::SetUp();
        settings = firstScript().settings();
        for (const char* name : {"A", "B", "C", "D"}) {
            store::ManagedObject* rule = context().insert(QStringLiteral("Rule"));
            rule->setValue(u"name", QString::fromUtf8(name));
            // The count is read before the rule is added, so the four rules get 0, 1, 2 and 3.
            // They are doubles, like the values in kDense that they are compared with.
            rule->setValue(u"order", double(settings->toManyCount(u"rules")));
            settings->addToMany(u"rules", rule);
        }
        controller = std::make_unique<editor::DNDArrayController>(
            context(), QList<editor::DNDArrayController::Column>{{"Name", "name", true}});
        controller->setContent(settings, QStringLiteral("rules"));
        // The table gets a plain pointer and the fixture keeps the ownership, which is why
        // TearDown detaches the table before it resets the controller.
        table.setTableContentController(controller.get());
        table.resize(300, 200);
        table.show();
    }
    // The table is a member of the fixture and outlives this call, so it lets go of the controller
    // and the model first. The controller was built on the context, so it goes before the base
    // fixture is torn down.
    void TearDown() override {
        table.setTableContentController(nullptr);
        table.setModel(nullptr);
        controller.reset();
        ScriptsListFixture::TearDown();
    }
    // Reads the rules from the store, sorted by their stored order, and not from the controller. A
    // move that changed just the rows on screen would fail these checks.
    QStringList names() {
        QStringList names;
        for (store::ManagedObject* rule : store::ordered::sortedMembers(settings, u"rules"))
            names << rule->value(u"name").toString();
        return names;
    }
    QList<QVariant> orders() {
        QList<QVariant> orders;
        for (store::ManagedObject* rule : store::ordered::sortedMembers(settings, u"rules"))
            orders << rule->value(u"order");
        return orders;
    }
    // Gives the table the focus first, then sends a press and a release straight to it.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        table.setFocus();
        QTest::keyClick(&table, key, modifiers);
    }

    store::ManagedObject* settings = nullptr;
    std::unique_ptr<editor::DNDArrayController> controller;
    editor::DeletingTableView table;
};

// The orders of four rules without gaps, counted from zero.
const QList<QVariant> kDense{0.0, 1.0, 2.0, 3.0};

} // namespace

// The target is a gap between rows, counted before anything moves: 0 is above the first row and 4
// below the last. The block then starts at the target less the number of dragged rows above it.
// Rows 0 and 2 dropped at 4 start at 4 - 2 = 2, and rows 0 and 3 dropped at 2 start at 2 - 1 = 1.
// Row 1 dropped at 1 stays where it is.
TEST_F(OrderedRows, DraggedRowsMoveAsOneBlockAndLeaveTheOrderDense) {
    const struct {
        QList<int> rows;
        int target;
        QStringList names;
        int firstSelected;
    } cases[] = {
        {{3}, 1, {"A", "D", "B", "C"}, 1},       {{0}, 4, {"B", "C", "D", "A"}, 3},
        {{1, 2, 3}, 0, {"B", "C", "D", "A"}, 0}, {{0, 2}, 4, {"B", "D", "A", "C"}, 2},
        {{0, 3}, 2, {"B", "A", "D", "C"}, 1},    {{1}, 1, {"A", "B", "C", "D"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(QString()).toStdString());
        ASSERT_TRUE(dragRows(table, c.rows, table, c.target));
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(orders(), kDense);
        QList<int> selected;
        // The dragged rows stay selected at their new places, as one unbroken run from
        // firstSelected.
        for (int i = 0; i < c.rows.size(); ++i)
            selected << c.firstSelected + i;
        EXPECT_EQ(table.selectedRows(), selected);
        // Back to A, B, C, D for the next case.
        controller->moveRows({0, 1, 2, 3}, 0);
        // The objects stay where the last drag left them and only the names are dealt out again by
        // position. That is enough, as the checks read names and orders and not which object is
        // which.
        for (int i = 0; i < 4; ++i)
            controller->arrangedObjects()[i]->setValue(u"name", QString(QChar(u'A' + i)));
    }
}

// A drop is taken by where it comes from and not by its format alone: a row number means nothing
// in a table other than the one it was dragged from.
TEST_F(OrderedRows, ADragFromAnotherTableOrProgramIsRefused) {
    editor::DeletingTableView other;
    QStandardItemModel otherRows(3, 1);
    other.setModel(&otherRows);
    // Rows of the right format, from another table.
    editor::MovedRowsMimeData foreign(&other, {0});
    EXPECT_FALSE(controller->canDropMimeData(&foreign, Qt::MoveAction, 2, 0, {}));
    // The drop itself is tried as well as the question before it, so the refusal does not depend
    // on a caller that asks first.
    EXPECT_FALSE(controller->dropMimeData(&foreign, Qt::MoveAction, 2, 0, {}));
    // The same bytes from outside the application.
    QMimeData outside;
    // A plain QMimeData with the same type and bytes, but without the source table that a
    // MovedRowsMimeData is made with.
    outside.setData(editor::kMovedRowsType, foreign.data(editor::kMovedRowsType));
    EXPECT_FALSE(controller->dropMimeData(&outside, Qt::MoveAction, 2, 0, {}));
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D"}));
}

// The keys with a modifier come first, while all four rules are there, and must leave the count at
// 4. Then the two plain keys take it to 3 and to 2.
TEST_F(OrderedRows, DeleteOrBackspaceDeletesTheSelectedRowsOnlyWithoutModifiers) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool deletes;
    } cases[] = {{Qt::Key_Delete, Qt::ControlModifier, false},
                 {Qt::Key_Backspace, Qt::ShiftModifier, false},
                 {Qt::Key_Delete, Qt::MetaModifier, false},
                 {Qt::Key_Backspace, Qt::NoModifier, true},
                 {Qt::Key_Delete, Qt::NoModifier, true}};
    int rules = 4;
    for (const auto& c : cases) {
        // Row 0 is selected anew in each round, since a delete takes the selected row away. So A
        // goes first and B next, which leaves C and D.
        table.selectRow(0);
        pressKey(c.key, c.modifiers);
        if (c.deletes) --rules;
        EXPECT_EQ(settings->toManyCount(u"rules"), rules) << c.key << " " << c.modifiers;
    }
    EXPECT_EQ(names(), (QStringList{"C", "D"}));
    // C and D were numbered 2 and 3 and are now 0 and 1: a delete closes the gap it makes.
    EXPECT_EQ(orders(), (QList<QVariant>{0.0, 1.0}));
    // Nothing selected: nothing goes.
    table.selectionModel()->clearSelection();
    pressKey(Qt::Key_Delete);
    EXPECT_EQ(settings->toManyCount(u"rules"), 2);
}

namespace {

// Notes each key it is handed and does nothing else, so whatever still happens to the rows is the
// table's own doing.
class KeptKeys : public editor::TableViewKeyNotification {
public:
    void keyDownInTableView(QTableView&, QKeyEvent& event) override { keys << event.key(); }
    QList<int> keys;
};

} // namespace

// With a receiver set, both keys go to it. Delete leaves the four rules, and Down, which would
// otherwise move the selection to row 1, leaves row 0 selected.
TEST_F(OrderedRows, ATableWhoseKeysAreTakenDeletesNothingItself) {
    KeptKeys receiver;
    table.setKeyNotification(&receiver);
    table.selectRow(0);
    pressKey(Qt::Key_Delete);
    pressKey(Qt::Key_Down);
    EXPECT_EQ(receiver.keys, (QList<int>{Qt::Key_Delete, Qt::Key_Down}));
    EXPECT_EQ(settings->toManyCount(u"rules"), 4);
    EXPECT_EQ(table.selectedRows(), QList<int>{0});
    // The receiver is a local of this test and the table outlives it, so the pointer is taken back
    // before the receiver is gone.
    table.setKeyNotification(nullptr);
}

// A delete renumbers by position but writes no number to a member that had none.
TEST_F(OrderedRows, AMemberWithoutAnOrderKeepsNoneAfterADelete) {
    controller->arrangedObjects()[1]->setValue(u"order", QVariant());
    // Sorts the controller's rows again after the order was changed directly on the object.
    controller->rearrangeObjects();
    // B has no order and sorts as 0: B, A, C, D.
    const QStringList before = names();
    // The row is looked up in the names sorted by the store and used as a row of the table, so
    // this needs both to sort alike.
    table.selectRow(int(before.indexOf(QStringLiteral("A"))));
    pressKey(Qt::Key_Delete);
    QStringList shown;
    QList<QVariant> kept;
    for (store::ManagedObject* rule : controller->arrangedObjects()) {
        shown << rule->value(u"name").toString();
        kept << rule->value(u"order");
    }
    EXPECT_EQ(shown, (QStringList{"B", "C", "D"}));
    // B stays without an order but still takes up position 0, so C and D become 1 and 2, not 0 and
    // 1.
    EXPECT_EQ(kept, (QList<QVariant>{QVariant(), 1.0, 2.0}));
}

// The outline asks through a signal and leaves the deleting to whoever listens. It stays silent
// with no row chosen and with a modifier held, and the two plain keys give one request each.
TEST_F(OrderedRows, TheOutlineAsksForADeleteOfItsSelectedRow) {
    editor::DeletingOutlineView outline;
    QStandardItemModel rows(2, 1);
    outline.setModel(&rows);
    QSignalSpy asked(&outline, &editor::DeletingOutlineView::deleteRequested);
    QTest::keyClick(&outline, Qt::Key_Delete);
    EXPECT_EQ(asked.count(), 0);
    // Making a row current through the view selects it too, which is what the key presses below
    // need.
    outline.setCurrentIndex(rows.index(1, 0));
    QTest::keyClick(&outline, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked.count(), 0);
    QTest::keyClick(&outline, Qt::Key_Backspace);
    QTest::keyClick(&outline, Qt::Key_Delete);
    EXPECT_EQ(asked.count(), 2);
}

// The widget travels as item data, and the delegate gives it its parent and its place while it
// paints the row.
TEST_F(OrderedRows, ARowsWidgetIsPlacedInItsRowWhenDrawnAndFollowsIt) {
    QStandardItemModel rows(3, 1);
    QLabel live(QStringLiteral("live"));
    rows.setData(rows.index(2, 0), QVariant::fromValue<QWidget*>(&live),
                 editor::SubviewTableViewCell::kSubviewRole);
    QTableView view;
    editor::SubviewTableViewCell cell;
    view.setItemDelegate(&cell);
    view.setModel(&rows);
    view.resize(200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Unlike update(), repaint() paints before it returns, so the geometry can be checked on the
    // next line.
    view.viewport()->repaint();
    EXPECT_EQ(live.parentWidget(), view.viewport());
    EXPECT_EQ(live.geometry(), view.visualRect(rows.index(2, 0)));
    // A taller row 0 pushes row 2 down, so the label has to move at the next painting to match its
    // row again.
    view.setRowHeight(0, 50);
    view.viewport()->repaint();
    EXPECT_EQ(live.geometry(), view.visualRect(rows.index(2, 0)));
    // The label is a local but by now a child of the viewport. The view, declared later, is
    // destroyed first and would delete the label with its other children, so it is unparented
    // here.
    live.setParent(nullptr);
}

namespace {

// A batch's member list beside the scripts list.
class OrderedRowsBatch : public ScriptsListFixture {
protected:
    // The batch holds A and C but not B, which leaves a script to drag in whose place is between
    // two members.
    void SetUp() override {
        ScriptsListFixture::SetUp();
        firstScript().setName(QStringLiteral("A"));
        b = addRunScript(QStringLiteral("B"));
        c = addRunScript(QStringLiteral("C"));
        batch = addBatchScript(QStringLiteral("Nightly"), {&firstScript(), c});
        other = addBatchScript(QStringLiteral("Weekly"), {});
        members = std::make_unique<editor::BatchScriptArrayController>(*delegate);
        members->setBatchScript(batch);
        table.setTableContentController(members.get());
        table.resize(300, 200);
        table.show();
    }
    void TearDown() override {
        table.setTableContentController(nullptr);
        table.setModel(nullptr);
        // The controller was built on the delegate, so it is gone before the base fixture is torn
        // down.
        members.reset();
        ScriptsListFixture::TearDown();
    }
    QStringList memberNames() {
        QStringList names;
        for (store::ManagedObject* member : members->arrangedObjects())
            names << member->value(u"name").toString();
        return names;
    }

    model::RunScript* b = nullptr;
    model::RunScript* c = nullptr;
    model::BatchScript* batch = nullptr;
    model::BatchScript* other = nullptr;
    std::unique_ptr<editor::BatchScriptArrayController> members;
    editor::DeletingTableView table;
};

} // namespace

// The drop's row does not decide the place. B is dropped at row 0 and still lands between A and C,
// as the members follow the order of the scripts list.
TEST_F(OrderedRowsBatch, ARunScriptDraggedFromTheScriptsListJoinsInItsOwnPlace) {
    EXPECT_EQ(memberNames(), (QStringList{"A", "C"}));
    ASSERT_TRUE(dragRows(view(), {source().rowForRunScript(*b)}, table, 0));
    EXPECT_EQ(memberNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(namesInOrder(), (QStringList{"A", "B", "C", "Nightly", "Weekly"}));

    // Refused: a member already, a batch script, and a drag inside the member list.
    EXPECT_FALSE(dragRows(view(), {source().rowForRunScript(*c)}, table, 0));
    // The last row of the scripts list is Weekly, a batch script.
    EXPECT_FALSE(dragRows(view(), {source().rowCount() - 1}, table, 0));
    EXPECT_FALSE(dragRows(table, {2}, table, 0));
    EXPECT_EQ(memberNames(), (QStringList{"A", "B", "C"}));
}

// Unlike a rule's delete, this cuts only the tie to the batch. The script stays in the scripts
// list, is not marked deleted, and neither it nor the member left behind is renumbered.
TEST_F(OrderedRowsBatch, DeletingAMemberOnlyTakesItOutOfTheBatch) {
    const double orderOfC = c->order();
    const double orderOfA = firstScript().order();
    table.selectRow(0);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(memberNames(), QStringList{"C"});
    EXPECT_EQ(namesInOrder(), (QStringList{"A", "B", "C", "Nightly", "Weekly"}));
    EXPECT_EQ(firstScript().order(), orderOfA);
    EXPECT_EQ(c->order(), orderOfC);
    EXPECT_FALSE(firstScript().isDeleted());
}
