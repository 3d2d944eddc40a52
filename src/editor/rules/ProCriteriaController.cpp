/*
 * Keeps a tree of criterion row widgets in step with an outline view. The rows under rootView_ are
 * the data, the model presents them to the outline, and each row's widget is a child of the
 * outline's viewport, laid over its cell. Adding, deleting and dropping change the row tree first,
 * then call reloadOutline, which rebuilds the outline, restores expansion and selection, places
 * the widgets and chains the key order; criteriaChanged follows. folded_ holds plain pointers, so
 * entries must leave it when their rows are deleted.
 */
#include "editor/rules/ProCriteriaController.h"

#include "core/model/Rule.h"
#include "core/model/RuleCriterion.h"
#include "core/util/Log.h"
#include "editor/base/DeletingOutlineView.h"
#include "editor/rules/CriteriaOutlineModel.h"
#include "editor/rules/CriterionView.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>

#include <functional>

namespace vorn::editor {

namespace {

constexpr int kIndentation = 25;
// The strip left of each row's view where the outline itself takes presses and drags.
constexpr int kGripWidth = 14;

// Visits a row before its sub-rows, so work that needs the parent done first, such as expanding,
// can rely on the order. A null row is accepted, which lets callers pass rootView_ before any tree
// exists.
void forEachRow(CriterionView* row, const std::function<void(CriterionView*)>& visit) {
    if (!row) return;
    visit(row);
    for (CriterionView* child : row->children())
        forEachRow(child, visit);
}

} // namespace

ProCriteriaController::ProCriteriaController(DeletingOutlineView* outline,
                                             QPushButton* deleteButton, QLineEdit* ruleNameField,
                                             QObject* parent)
    : CriteriaController(nullptr, ruleNameField, parent), outline_(outline),
      deleteButton_(deleteButton), model_(new CriteriaOutlineModel(*this)) {
    outline_->setModel(model_);
    outline_->setHeaderHidden(true);
    outline_->setIndentation(kIndentation);
    outline_->setUniformRowHeights(true);
    outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline_->setDragEnabled(true);
    outline_->setAcceptDrops(true);
    outline_->setDropIndicatorShown(true);
    outline_->setDragDropMode(QAbstractItemView::DragDrop);
    outline_->setDefaultDropAction(Qt::MoveAction);
    // Drops land between rows instead of replacing one, which matches validateDrop: it refuses a
    // drop without a child position.
    outline_->setDragDropOverwriteMode(false);
    outline_->viewport()->installEventFilter(this);
    connect(outline_, &DeletingOutlineView::deleteRequested, this,
            &ProCriteriaController::deleteCriterion);
    // setModel creates the selection model, so this connection must come after it; setting another
    // model later would leave it on the old one.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProCriteriaController::selectionChanged);
    connect(outline_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (CriterionView* row = model_->rowAt(index)) {
            // Remembered so that the next reloadOutline leaves this group closed. visibleRows
            // reads the set too, so it must be updated before the views are placed.
            folded_.insert(row);
            row->removeChildrenFromSuperview();
        }
        placeRowViews();
        resetNextKeyOrder();
    });
    connect(outline_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // Also reached through the expand calls in reloadOutline, where the group isn't in the set
        // and the removal does nothing.
        folded_.remove(model_->rowAt(index));
        placeRowViews();
        resetNextKeyOrder();
    });
    // Row views are positioned in viewport coordinates, so each scroll step means placing them
    // again.
    for (QScrollBar* bar : {outline_->verticalScrollBar(), outline_->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &ProCriteriaController::placeRowViews);
    if (deleteButton_) {
        deleteButton_->setEnabled(false);
        connect(deleteButton_, &QPushButton::clicked, this,
                &ProCriteriaController::deleteCriterion);
    }
}

ProCriteriaController::~ProCriteriaController() {
    // The viewport owns the row as its child and may have destroyed it already; the QPointer is
    // null then, and deleting null does nothing.
    delete rootView_.data();
}

// Makes all rows of the tree siblings in the viewport, whatever their depth; nesting lives only in
// parentCrit and children. Moving a widget to a new parent hides it, so the rows stay unseen until
// placeRowViews shows them.
void ProCriteriaController::adoptTree(CriterionView* row) {
    forEachRow(row, [this](CriterionView* each) {
        each->setParent(outline_->viewport());
        adopt(each);
    });
}

// Needs a rule with a decision tree, as both are dereferenced. The outline works on rows built
// from that tree, and saveCriteriaToRule later replaces it with one built from the rows.
void ProCriteriaController::loadCriteriaFromRule(model::Rule* rule) {
    rootView_ = new CriterionView(this, *rule->decisionTree(), outline_->viewport());
    adoptTree(rootView_);
    reloadOutline();
    if (deleteButton_) deleteButton_->setEnabled(false);
    emit criteriaChanged();
}

// Without a top row the argument isn't looked at and only the empty top group is made. appendRow
// depends on this: it passes nullptr to get a root, then inserts its own row.
void ProCriteriaController::addCriterion(const model::RuleCriterion* criterion) {
    if (rootView_) {
        if (criterion) {
            appendRow(new CriterionView(this, *criterion));
        } else {
            newBasicCriterion();
        }
        return;
    }
    rootView_ = new CriterionView(this, outline_->viewport());
    rootView_->goToBooleanMode();
    adoptTree(rootView_);
    reloadOutline();
    if (deleteButton_) deleteButton_->setEnabled(false);
    emit criteriaChanged();
}

CriterionView* ProCriteriaController::newBasicCriterion() {
    return appendRow(new CriterionView(this));
}

CriterionView* ProCriteriaController::newBooleanCriterion() {
    auto* group = new CriterionView(this);
    // Turned into a group before it is appended, because the reload in appendRow expands only rows
    // that are groups by then.
    group->goToBooleanMode();
    return appendRow(group);
}

// Picks the group that takes the row, then appends at its end. With a plain row selected inside
// group G, the new row becomes G's last child; with G itself selected, the same; with nothing
// selected, it goes to the top row.
CriterionView* ProCriteriaController::appendRow(CriterionView* row) {
    if (!rootView_) addCriterion(nullptr);
    CriterionView* target = model_->rowAt(outline_->currentIndex());
    // The current index can remain after its row is deselected, so it counts only while it is also
    // selected.
    if (!outline_->selectionModel()->isSelected(outline_->currentIndex())) target = nullptr;
    if (!target) target = rootView_;
    if (!target->isGroup()) target = target->parentCrit() ? target->parentCrit() : rootView_.data();
    // Unfolds the target so that the reload expands it and the new row can be seen.
    folded_.remove(target);
    target->insertChild(int(target->children().size()), row);
    adoptTree(row);
    reloadOutline();
    emit criteriaChanged();
    return row;
}

void ProCriteriaController::delCriterion(CriterionView*) {
    // The outline's rows have no delete buttons of their own; deleteCriterion serves them.
    logMessage(QStringLiteral("ProCriteriaController: delCriterion should never be called in Pro"));
}

// Acts on the current row alone, even when several are selected, and only if that row is itself
// selected.
void ProCriteriaController::deleteCriterion() {
    const QModelIndex current = outline_->currentIndex();
    CriterionView* row = model_->rowAt(current);
    if (!row || !outline_->selectionModel()->isSelected(current)) return;
    // The top row holds the whole tree: it stays, and so does everything below it.
    CriterionView* parent = row->parentCrit();
    if (!parent) return;
    // Cleared while the row still exists, since reloadOutline turns selected indexes back into row
    // pointers and must not meet the deleted one. This also disables the delete button.
    outline_->selectionModel()->clear();
    parent->takeChild(row);
    // A row created later could get the same address and would then count as folded.
    forEachRow(row, [this](CriterionView* each) { folded_.remove(each); });
    delete row;
    reloadOutline();
    emit criteriaChanged();
}

// Deleting the top row also empties the QPointer, so the reload that follows finds no tree.
void ProCriteriaController::resetCriteria() {
    draggedNodes_.clear();
    folded_.clear();
    delete rootView_.data();
    model_->reload();
}

Status ProCriteriaController::saveCriteriaToRule(store::ObjectContext& context, bool,
                                                 bool matchAll) {
    if (!rule() || !rootView_) return {};
    // Checked before anything is built, so refused input leaves the rule's stored tree as it was.
    if (!hasAcceptableInput()) return refusedInput();
    replaceDecisionTree(context, rootView_->ruleCriterion(context), matchAll);
    return {};
}

bool ProCriteriaController::hasAcceptableInput() const {
    return !rootView_ || rootView_->hasAcceptableInput();
}

// A folded group is listed itself, but nothing below it is. With a top row holding A, a folded G
// with B inside, and C, the result is top, A, G, C.
QList<CriterionView*> ProCriteriaController::visibleRows() const {
    QList<CriterionView*> rows;
    const std::function<void(CriterionView*)> walk = [&](CriterionView* row) {
        rows << row;
        if (folded_.contains(row)) return;
        for (CriterionView* child : row->children())
            walk(child);
    };
    if (rootView_) walk(rootView_);
    return rows;
}

void ProCriteriaController::resetNextKeyOrder() {
    chainInputFields(visibleRows());
}

// Rows are remembered as pointers because model indexes don't survive the reload. Any row about to
// be deleted has to be out of the selection before this is called.
void ProCriteriaController::reloadOutline() {
    // A reload forgets the selection: the rows selected stay selected.
    QList<CriterionView*> selected;
    for (const QModelIndex& index : outline_->selectionModel()->selectedIndexes())
        selected << model_->rowAt(index);
    CriterionView* current = model_->rowAt(outline_->currentIndex());
    model_->reload();
    forEachRow(rootView_, [this](CriterionView* row) {
        if (row->isGroup() && !folded_.contains(row)) outline_->expand(model_->indexOf(row));
    });
    // NoUpdate moves only the current index; the selection is restored separately below.
    if (current)
        outline_->selectionModel()->setCurrentIndex(model_->indexOf(current),
                                                    QItemSelectionModel::NoUpdate);
    for (CriterionView* row : selected)
        outline_->selectionModel()->select(model_->indexOf(row), QItemSelectionModel::Select);
    // Comes after expanding, as a cell's rectangle depends on which groups are open.
    placeRowViews();
    resetNextKeyOrder();
}

void ProCriteriaController::placeRowViews() {
    if (!rootView_) return;
    const QList<CriterionView*> shown = visibleRows();
    const QRect area = outline_->viewport()->rect();
    forEachRow(rootView_, [&](CriterionView* row) {
        // Rows inside folded groups get an empty rectangle, which the test below treats like a
        // cell scrolled out of view.
        const QRect cell =
            shown.contains(row) ? outline_->visualRect(model_->indexOf(row)) : QRect();
        if (!cell.isValid() || !cell.intersects(area)) {
            row->hide();
            return;
        }
        const int left = cell.left() + kGripWidth;
        // Fills the space to the right edge but never goes below the row's minimum. In a viewport
        // 400 wide, right() is 399, so a cell starting at 50 gives left 64 and width 335; a
        // minimum of 420 would win and run past the edge.
        const int width = std::max(area.right() - left, row->minimumSizeHint().width());
        row->setGeometry(left, cell.top(), width, cell.height());
        row->show();
    });
}

bool ProCriteriaController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outline_->viewport() && event->type() == QEvent::Resize) placeRowViews();
    return CriteriaController::eventFilter(watched, event);
}

// A row's view covers its cell, so the outline doesn't see the press and the selection is made
// here. It always becomes this row alone.
void ProCriteriaController::rowPressed(CriterionView* row) {
    const QModelIndex index = model_->indexOf(row);
    if (!index.isValid()) return;
    outline_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ProCriteriaController::selectionChanged() {
    const QModelIndexList selected = outline_->selectionModel()->selectedIndexes();
    // One selected top row is enough to disable the button, even with other rows selected beside
    // it.
    bool deletable = !selected.isEmpty();
    for (const QModelIndex& index : selected)
        if (model_->rowAt(index) == rootView_) deletable = false;
    if (deleteButton_) deleteButton_->setEnabled(deletable);
    resetNextKeyOrder();
}

// Takes rows from the front of a working list and climbs from each to its parent while that parent
// is in the list too. For b, a, c with b a child of a, b climbs to a, which enters the cover and
// leaves the list; c follows, giving a, c.
QList<CriterionView*>
ProCriteriaController::minimumNodeCoverFromNodesInArray(const QList<CriterionView*>& nodes) {
    QList<CriterionView*> work = nodes;
    QList<CriterionView*> cover;
    while (!work.isEmpty()) {
        CriterionView* row = work.takeFirst();
        while (row->parentCrit() && work.contains(row->parentCrit())) {
            work.removeOne(row);
            row = row->parentCrit();
        }
        if (!row->isDescendantOfNodeInArray(cover)) cover << row;
        work.removeOne(row);
    }
    return cover;
}

// The dragged rows are cleared after a drop, so the same data can't be dropped a second time.
bool ProCriteriaController::isDragFromHere(const QMimeData* data) const {
    const auto* drag = qobject_cast<const CriterionDragMimeData*>(data);
    return drag && drag->source() == this && !draggedNodes_.isEmpty();
}

bool ProCriteriaController::validateDrop(const QMimeData* data, CriterionView* target,
                                         int childIndex) const {
    // Onto a row itself, or beside the top row: refused. So is a drag from anywhere else: the
    // rows it names are another outline's.
    if (!target || childIndex < 0 || !target->isGroup() || !isDragFromHere(data)) return false;
    // The top row has no parent to move from, and a group put into its own subtree would cut that
    // subtree off from the tree.
    return !draggedNodes_.contains(rootView_) && !target->isDescendantOfNodeInArray(draggedNodes_);
}

void ProCriteriaController::performDropOperation(const QMimeData* data, CriterionView* target,
                                                 int childIndex) {
    if (!isDragFromHere(data)) {
        outline_->selectionModel()->clear();
        reloadOutline();
        return;
    }
    const QList<CriterionView*> cover = minimumNodeCoverFromNodesInArray(draggedNodes_);
    QList<CriterionView*> selected;
    for (const QModelIndex& index : outline_->selectionModel()->selectedIndexes())
        selected << model_->rowAt(index);
    int at = childIndex;
    for (CriterionView* row : cover) {
        CriterionView* parent = row->parentCrit();
        // childIndex counts positions before the rows are taken out, so each row removed from
        // ahead of it moves it back by one. With A, B, C, D in the target and A and C dropped at
        // 3, it falls to 2, then 1; inserting there gives B, A, C, D.
        if (parent == target && parent->children().indexOf(row) < at) --at;
        if (parent) parent->takeChild(row);
    }
    for (CriterionView* row : cover)
        target->insertChild(at++, row);
    draggedNodes_.clear();
    outline_->selectionModel()->clear();
    reloadOutline();
    // A row dropped into a folded group isn't on display and is left unselected.
    for (CriterionView* row : selected)
        if (visibleRows().contains(row))
            outline_->selectionModel()->select(model_->indexOf(row), QItemSelectionModel::Select);
    emit criteriaChanged();
}

} // namespace vorn::editor
