/*
 * Draws a pop-up button in the rows that have a menu and opens one shared menu for whichever of
 * them is pressed. The other rows go to dataCell_ when it is set, else to the base delegate.
 * popUp() fills the menu and remembers its row before showing it; the choice comes back later
 * through the menu's signal and is passed to the preview mode.
 */
#include "logs/PreviewActionColumn.h"

#include "app/NamedImages.h"
#include "logs/LogTreeModel.h"
#include "logs/PreviewMode.h"
#include "widgets/SmallSystemFont.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace vorn::logs {

namespace {

// The model hands the row over as a bare pointer. An index without one gives null, so callers
// check before using it.
LogTreeItem* rowOf(const QModelIndex& index) {
    return static_cast<LogTreeItem*>(index.data(LogTreeModel::RowRole).value<void*>());
}

} // namespace

PreviewActionColumn::PreviewActionColumn(PreviewMode& previewMode, QObject* parent)
    : QStyledItemDelegate(parent), previewMode_(previewMode), menu_(std::make_unique<QMenu>()) {
    menu_->setFont(widgets::smallSystemFont(QApplication::font("QMenu")));
    // The menu doesn't block, so its row may be gone by the time an entry is chosen. The row is
    // held weakly, and a choice for a vanished row is dropped.
    connect(menu_.get(), &QMenu::triggered, this, [this](QAction* chosen) {
        if (const std::shared_ptr<LogTreeItem> row = menuRow_.lock())
            previewMode_.setObjectValue(chosen->data().toInt(), *row);
    });
}

PreviewActionColumn::~PreviewActionColumn() = default;

bool PreviewActionColumn::hasPopUp(const QModelIndex& index) {
    const LogTreeItem* row = rowOf(index);
    return row && row->hasMenu();
}

// Gives null, and leaves the menu as it was, when the row has none.
QMenu* PreviewActionColumn::popUp(const QModelIndex& index, const QPoint& at) {
    LogTreeItem* row = rowOf(index);
    if (!row || !row->hasMenu()) return nullptr;
    // The menu is refilled for this row on each opening; the tag returned is the row's present
    // choice, and the entry carrying it is the one the menu opens at.
    const int selected = previewMode_.setUpMenu(*menu_, row->remoteItem(), row->previewSummary(),
                                                row->runScript(), menu_->font().pointSizeF());
    menuRow_ = row->weak_from_this();
    QAction* current = nullptr;
    for (QAction* action : menu_->actions())
        if (action->data().toInt() == selected) current = action;
    // Never exec(): the window goes on while the menu is open.
    menu_->popup(at, current);
    return menu_.get();
}

void PreviewActionColumn::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    LogTreeItem* row = rowOf(index);
    if (!row || !row->hasMenu()) {
        if (dataCell_) return dataCell_->paint(painter, option, index);
        return QStyledItemDelegate::paint(painter, option, index);
    }
    // The row's background is the outline's to draw; the pop-up button goes over it.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // Painting asks for the entries as data and leaves menu_ alone, which may be open for another
    // row.
    const PreviewMenu menu = previewMode_.menuForRow(*row);
    QStyleOptionComboBox button;
    // One pixel is left free on either side: a cell 100 wide gets a button 98 wide.
    button.rect = option.rect.adjusted(1, 0, -1, 0);
    button.state = option.state | QStyle::State_Enabled;
    button.palette = option.palette;
    button.fontMetrics = QFontMetrics(widgets::smallSystemFont(option.font));
    button.frame = false;
    // When no entry carries the selected tag, the button is drawn without text or icon.
    if (const PreviewMenuEntry* entry = menu.entryWithTag(menu.selectedTag)) {
        button.currentText = entry->title;
        if (!entry->imageName.isEmpty()) button.currentIcon = app::namedIcon(entry->imageName);
        button.iconSize = QSize(16, 16);
    }
    // The painter goes on to other cells, so the smaller font must not stay set on it.
    painter->save();
    painter->setFont(widgets::smallSystemFont(option.font));
    style->drawComplexControl(QStyle::CC_ComboBox, &button, painter, widget);
    style->drawControl(QStyle::CE_ComboBoxLabel, &button, painter, widget);
    painter->restore();
}

QSize PreviewActionColumn::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (!hasPopUp(index) && dataCell_) return dataCell_->sizeHint(option, index);
    return QStyledItemDelegate::sizeHint(option, index);
}

bool PreviewActionColumn::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (!hasPopUp(index)) {
        if (dataCell_) return dataCell_->editorEvent(event, model, option, index);
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    // Just a left press opens the menu. False leaves other events to the view; true below tells it
    // that the press was used.
    if (event->type() != QEvent::MouseButtonPress) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    const QWidget* widget = option.widget;
    popUp(index, widget ? widget->mapToGlobal(option.rect.bottomLeft()) : press->globalPosition().toPoint());
    return true;
}

} // namespace vorn::logs
