/*
 * Shows the script rows and keeps the table's selection in step with the data source and the
 * shell's scripts controller. What the user selects goes through selectionWasChanged to the data
 * source, which updates the controller and the pane. Code selects through selectRowsQuietly, which
 * mutes that path by quiet_, and then reports the row itself where the steps are wanted. After a
 * model reset the selection is read back from the controller.
 */
#include "editor/scripts/ScriptsTableView.h"

#include "app/base/AppShell.h"
#include "app/base/ScriptsController.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "editor/scripts/ScriptsDataSource.h"
#include "widgets/DeleteKeys.h"
#include "widgets/ImageAndTextCell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <utility>

namespace vorn::editor {

namespace {

// The height of a one-line cell of the table's font, as the rows are measured by.
int oneLineHeight(const QAbstractItemView& view) {
    // A cell of its own, on which two-line mode is not switched on: heightOfRow() doubles this
    // height for script rows.
    widgets::ImageAndTextCell cell;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    // Any text will do; it only gives the cell one line to measure.
    option.text = QStringLiteral("foo");
    option.features |= QStyleOptionViewItem::HasDisplay;
    return cell.sizeHint(option, QModelIndex()).height();
}

} // namespace

ScriptsTableView::ScriptsTableView(app::AppShell& shell, ScriptsDataSource& dataSource,
                                   QWidget* parent)
    : DeletingTableView(parent), shell_(shell), dataSource_(dataSource) {
    setObjectName(QStringLiteral("scriptsTable"));
    cell_ = new widgets::ImageAndTextCell(this);
    cell_->setTwoLineMode(true);
    cell_->setImageOffset(0);
    setItemDelegate(cell_);
    setModel(&dataSource_);
    // The data source checks drops against this table and selects rows in it, so it must know the
    // table before the first selection below.
    dataSource_.setTableView(this);

    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets a row be as low as heightOfRow() asks, whatever minimum the style sets.
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setWordWrap(false);
    setIconSize(QSize(24, 24));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    // Measured before the first modelWasReset() below, which sizes the rows by it.
    cellHeight_ = oneLineHeight(*this);

    buildMenu();
    // The reset clears the table's selection, so the row is noted beforehand. "Schedule" has no
    // script in the controller's selection and can be restored only from this note.
    connect(&dataSource_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { fixedRowBeforeReset_ = selectedRow(); });
    // Connected after setModel(), so the view's own handling of the reset has run before the rows
    // are sized and selected again.
    connect(&dataSource_, &QAbstractItemModel::modelReset, this, &ScriptsTableView::modelWasReset);
    // setModel() installs a new selection model, so this connection has to follow it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScriptsTableView::selectionWasChanged);
    // The data source loaded its rows before this table was connected, so the work after a reset
    // is done once by hand.
    modelWasReset();
    // Reported, not quiet: this shows the summary pane and clears the controller's selection at
    // the start.
    selectRow(ScriptsDataSource::kSummaryRow);
}

void ScriptsTableView::buildMenu() {
    scriptMenu_ = new QMenu(this);
    scriptMenu_->setObjectName(QStringLiteral("scriptMenu"));
    scriptMenu_->addAction(localizedString("Rename"), this, &ScriptsTableView::renameAction);
    scriptMenu_->addAction(localizedString("Duplicate"), this,
                           [this] { performCommand(app::Command::Duplicate); });
    scriptMenu_->addAction(localizedString("Delete"), this, &ScriptsTableView::deleteAction);
    scriptMenu_->addSeparator();
    for (const auto& [command, title] :
         {std::pair{app::Command::Preview, "Preview"}, std::pair{app::Command::Run, "Run"}}) {
        QAction* item = scriptMenu_->addAction(localizedString(title));
        // The data marks the item as a shell command for validateMenu() and stays as it is;
        // "current" is what a click performs and may change.
        item->setData(int(command));
        item->setProperty("current", int(command));
        // The item's command is the one the last validation gave it (Cancel while queued).
        connect(item, &QAction::triggered, this,
                [this, item] { performCommand(app::Command(item->property("current").toInt())); });
    }
    validateMenu();
}

QAction* ScriptsTableView::menuItem(const QString& title) const {
    for (QAction* item : scriptMenu_->actions())
        if (item->text() == title) return item;
    return nullptr;
}

void ScriptsTableView::validateMenu() {
    const bool hasSelection = shell_.scripts().selection();
    const app::CommandState state = shell_.commandState();
    for (QAction* item : scriptMenu_->actions()) {
        if (item->isSeparator()) continue;
        // Items without data are "Rename", "Duplicate" and "Delete"; they depend only on there
        // being a selection.
        if (!item->data().isValid()) {
            item->setEnabled(hasSelection);
            continue;
        }
        // Each item goes on from what it shows now: a cancel item turns back when it may.
        app::MenuItemState menuItem{
            app::Command(item->property("current").toInt()), item->text(), {}, true};
        app::validateMenuItem(menuItem, state);
        item->setText(menuItem.title);
        item->setEnabled(menuItem.enabled);
        item->setProperty("current", int(menuItem.command));
    }
}

// Picks one row to stand for the selection. If rows 3 and 4 are selected and a Ctrl-click takes 4
// out, 4 is still the current row but no longer selected, so the result is 3. -1 means nothing is
// selected.
int ScriptsTableView::selectedRow() const {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return -1;
    const int current = currentIndex().row();
    return rows.contains(current) ? current : rows.last();
}

void ScriptsTableView::selectRowsQuietly(const QList<int>& rows) {
    // The old value comes back when the method returns, so a quiet call within another one does
    // not end the silence early.
    const QScopedValueRollback<bool> quiet(quiet_, true);
    QItemSelection selection;
    for (int row : rows)
        selection.select(model()->index(row, 0), model()->index(row, 0));
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current row moves along so that the arrow keys go on from here; NoUpdate keeps this from
    // reducing a multiple selection to one row.
    if (!rows.isEmpty())
        selectionModel()->setCurrentIndex(model()->index(rows.last(), 0),
                                          QItemSelectionModel::NoUpdate);
}

// The whole set is selected first and then reported once, with the data source reading the other
// rows from the view.
void ScriptsTableView::selectRows(const QList<int>& rows) {
    selectRowsQuietly(rows);
    dataSource_.selectionDidChange(selectedRow());
}

void ScriptsTableView::selectRow(int row) {
    selectRowsQuietly({row});
    // Reported even when the row was selected before, so the pane is shown again;
    // selectionWasChanged would not hear of that.
    dataSource_.selectionDidChange(row);
}

void ScriptsTableView::selectionWasChanged() {
    if (quiet_) return;
    dataSource_.selectionDidChange(selectedRow());
}

void ScriptsTableView::modelWasReset() {
    // Row numbers may stand for another kind of row after a reset, so each height is set anew.
    for (int row = 0; row < dataSource_.rowCount(); ++row)
        verticalHeader()->resizeSection(row, dataSource_.heightOfRow(row, cellHeight_));
    // The selection the user had, as the scripts controller keeps it.
    QList<int> rows;
    const QList<model::Script*>& arranged = shell_.scripts().arrangedObjects();
    // Scripts are found again by pointer, not by row, since they may have moved.
    for (int row = ScriptsDataSource::kFirstScriptRow; row < dataSource_.rowCount(); ++row)
        if (model::Script* script = dataSource_.scriptForTableIndex(row);
            script && arranged.contains(script) &&
            shell_.scripts().selectedObjects().contains(script))
            rows << row;
    if (rows.isEmpty() && fixedRowBeforeReset_ == ScriptsDataSource::kScheduleRow)
        rows << ScriptsDataSource::kScheduleRow;
    // If nothing is left to restore, "Summary" is selected, so the list does not stay without a
    // selected row.
    if (rows.isEmpty()) rows << ScriptsDataSource::kSummaryRow;
    // Quiet, so that a reset neither switches the pane nor writes to the controller's selection.
    selectRowsQuietly(rows);
}

// With several rows selected, only the script on the row that selectedRow() picks is deleted.
// Fixed rows and headers have no script, so deleteItemAtRow() ignores them.
void ScriptsTableView::deleteAction() {
    const int row = selectedRow();
    if (row >= 0) dataSource_.deleteItemAtRow(row);
}

void ScriptsTableView::renameAction() {
    const int row = selectedRow();
    // Also stops at -1, when nothing is selected.
    if (!dataSource_.shouldEditRow(row)) return;
    const QModelIndex index = model()->index(row, 0);
    setCurrentIndex(index);
    // The editor opens with its text selected.
    edit(index);
}

void ScriptsTableView::performCommand(app::Command command) {
    shell_.perform(command);
}

void ScriptsTableView::keyPressEvent(QKeyEvent* event) {
    if (widgets::isDeleteKey(*event)) {
        deleteAction();
        event->accept();
        return;
    }
    DeletingTableView::keyPressEvent(event);
}

void ScriptsTableView::mousePressEvent(QMouseEvent* event) {
    // Drops an earlier press that never got its release.
    pressedRow_ = -1;
    const QModelIndex index = indexAt(event->position().toPoint());
    // A plain left press on an unselected script is held back from the base class, which would
    // select the row at once and switch the pane. The script can so be dragged, say into a batch,
    // while another stays selected. Presses with a modifier, on a selected row or on a fixed row
    // take the usual way.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        index.isValid() && dataSource_.scriptForTableIndex(index.row()) &&
        !selectionModel()->isRowSelected(index.row(), QModelIndex())) {
        pressedRow_ = index.row();
        pressedAt_ = event->position().toPoint();
        event->accept();
        return;
    }
    DeletingTableView::mousePressEvent(event);
}

void ScriptsTableView::mouseMoveEvent(QMouseEvent* event) {
    if (pressedRow_ < 0) {
        DeletingTableView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // The distance is |dx| + |dy|. With a start distance of 10, a move by 4 and 5 makes 9 and
    // still counts as a click.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressedAt_).manhattanLength() <
            QApplication::startDragDistance())
        return;
    // Cleared before exec(), which runs its own event loop: a release that arrives later is then
    // not taken for a click, nor a further move for a second drag.
    const int row = std::exchange(pressedRow_, -1);
    QMimeData* data = dataSource_.mimeData({model()->index(row, 0)});
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(viewport()->grab(visualRect(model()->index(row, 0))));
    // The press point measured from the row's corner, so the picture stays under the pointer where
    // the row was gripped.
    drag->setHotSpot(pressedAt_ - visualRect(model()->index(row, 0)).topLeft());
    // Moves unless the user asks for a copy with the platform's modifier key.
    drag->exec(dataSource_.supportedDragActions(), Qt::MoveAction);
}

void ScriptsTableView::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared in one step, so the next press starts fresh whichever way this one ends.
    const int row = std::exchange(pressedRow_, -1);
    if (row < 0) {
        DeletingTableView::mouseReleaseEvent(event);
        return;
    }
    // A press that never became a drag is a click: the script is chosen.
    event->accept();
    selectRow(row);
}

void ScriptsTableView::contextMenuEvent(QContextMenuEvent* event) {
    const int row = rowAt(event->pos().y());
    if (row < 0) return;
    // Selected before the menu is validated, because its items are enabled by, and act on, the
    // current selection. A fixed row is selected too but opens no menu.
    selectRow(row);
    if (!dataSource_.shouldEditRow(row)) return;
    validateMenu();
    scriptMenu_->popup(event->globalPos());
    event->accept();
}

void ScriptsTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Ending a rename with Return or Tab never starts renaming another row.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem)
        hint = QAbstractItemDelegate::SubmitModelCache;
    DeletingTableView::closeEditor(editor, hint);
    // Gives the keyboard back to the list, so that the arrow and delete keys work on after a
    // rename.
    setFocus();
}

} // namespace vorn::editor
