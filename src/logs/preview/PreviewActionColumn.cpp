/*
 * Draws the action cell of a preview row as a pop-up button and opens its menu by mouse or
 * keyboard; rows without a menu go to dataCell_ when it is set, else to the base delegate. One
 * QMenu serves all rows: popUp() fills it for the row at hand and keeps a weak handle in menuRow_,
 * through which a choice reaches PreviewMode. Painting, size hint and tooltip all start from
 * popUpButton(), so they agree on title and icon. The texts, widths and icons behind it are cached
 * between calls.
 */
#include "logs/preview/PreviewActionColumn.h"

#include "app/roots/NamedImages.h"
#include "logs/preview/PreviewMode.h"
#include "logs/tree/LogTreeModel.h"
#include "widgets/SmallSystemFont.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace vorn::logs {

namespace {

// Null when the index is invalid or holds no row, so callers test the result before using it.
LogTreeItem* rowOf(const QModelIndex& index) {
    return static_cast<LogTreeItem*>(index.data(LogTreeModel::RowRole).value<void*>());
}

// A widget may carry a style of its own, so the application's style serves only when the option
// names no widget.
QStyle& styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? *option.widget->style() : *QApplication::style();
}

// The width the style leaves the button's text: its label field, less the icon with the gap
// after it and the pixel the text is set in from each side.
int labelRoom(const QStyle& style, const QStyleOptionComboBox& button, const QWidget* widget) {
    // The option's rectangle, icon and icon size must be set before this is asked. A field 100
    // pixels wide leaves 78 beside a 16-pixel icon (16 + 4 + 2 taken off) and 98 without one.
    const QRect field =
        style.subControlRect(QStyle::CC_ComboBox, &button, QStyle::SC_ComboBoxEditField, widget);
    const int icon = button.currentIcon.isNull() ? 0 : button.iconSize.width() + 4;
    return field.width() - icon - 2;
}

} // namespace

PreviewActionColumn::PreviewActionColumn(PreviewMode& previewMode, QObject* parent)
    : QStyledItemDelegate(parent), previewMode_(previewMode), menu_(std::make_unique<QMenu>()) {
    menu_->setFont(widgets::smallSystemFont(QApplication::font("QMenu")));
    connect(menu_.get(), &QMenu::triggered, this, [this](QAction* chosen) {
        // The menu does not block, so its row may be gone when the choice is made; the handle then
        // locks to null and the choice is dropped.
        if (const std::shared_ptr<LogTreeItem> row = menuRow_.lock())
            previewMode_.setObjectValue(chosen->data().toInt(), *row);
    });
    // The keys reach the view, the menu key's context menu event its viewport.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent)) {
        // Without a view as parent no filter is installed, and the menu opens by mouse only.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

PreviewActionColumn::~PreviewActionColumn() = default;

bool PreviewActionColumn::hasPopUp(const QModelIndex& index) {
    const LogTreeItem* row = rowOf(index);
    return row && row->hasMenu();
}

QMenu* PreviewActionColumn::popUp(const QModelIndex& index, const QPoint& at) {
    LogTreeItem* row = rowOf(index);
    if (!row || !row->hasMenu()) return nullptr;
    // Fills the shared menu afresh for this row and returns the tag of the choice now in force,
    // which is looked up among the actions below.
    const int selected = previewMode_.setUpMenu(*menu_, row->remoteItem(), row->previewSummary(),
                                                row->runScript(), menu_->font().pointSizeF());
    // Set before the menu opens, so that a choice is applied to the row the menu was filled for.
    menuRow_ = row->keptHandle();
    QAction* current = nullptr;
    for (QAction* action : menu_->actions())
        if (action->data().toInt() == selected) current = action;
    // Never exec(): the window goes on while the menu is open. The current choice is
    // highlighted, so that Up and Down move from it and Return keeps it.
    menu_->popup(at, current);
    // A current choice that is disabled still places the menu but is not made active.
    if (current && current->isEnabled()) menu_->setActiveAction(current);
    return menu_.get();
}

QMenu* PreviewActionColumn::popUpCurrentRow(const QAbstractItemView& view) {
    const QModelIndex current = view.currentIndex();
    if (!current.isValid()) return nullptr;
    // The current index may lie in any column, while the button stands in column 1.
    const QModelIndex cell = current.siblingAtColumn(1);
    if (!hasPopUp(cell)) return nullptr;
    const QRect rect = view.visualRect(cell);
    // The menu opens under the cell. A row that has no rectangle in the view falls back to the top
    // left corner of the viewport.
    return popUp(cell, view.viewport()->mapToGlobal(rect.isValid() ? rect.bottomLeft() : QPoint()));
}

bool PreviewActionColumn::opensMenu(const QKeyEvent& event) {
    // Enter on the number pad arrives with the keypad modifier, which must not count as a held
    // key. Otherwise the modifiers have to match exactly: Alt+Down opens the menu, plain Down and
    // Shift+Space do not.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
    case Qt::Key_Menu:
        return modifiers == Qt::NoModifier;
    case Qt::Key_Down:
        return modifiers == Qt::AltModifier;
    case Qt::Key_F10:
        return modifiers == Qt::ShiftModifier;
    default:
        return false;
    }
}

bool PreviewActionColumn::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* view = qobject_cast<QAbstractItemView*>(parent());
    if (!view || (watched != view && watched != view->viewport()))
        return QStyledItemDelegate::eventFilter(watched, event);
    bool fromKeys = false;
    if (event->type() == QEvent::KeyPress)
        fromKeys = opensMenu(*static_cast<QKeyEvent*>(event));
    else if (event->type() == QEvent::ContextMenu)
        fromKeys = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    // The view's other events are its own: the delegate's filter is for editors only.
    if (!fromKeys) return false;
    // The menu key may come as its press and then as a context menu event: one menu opens.
    if (menu_->isVisible()) return true;
    // False when the current row has no menu, so that Space, Return and the others keep their
    // usual effect in the view.
    return popUpCurrentRow(*view) != nullptr;
}

// Builds the button from the row's menu. The whole title is kept beside the shortened currentText,
// and a difference between the two tells helpEvent() that the title was cut. When no entry carries
// the selected tag, both texts are empty and there is no icon.
PreviewActionColumn::PopUpButton
PreviewActionColumn::popUpButton(const QStyleOptionViewItem& option, const LogTreeItem& row) const {
    PopUpButton button;
    QStyleOptionComboBox& combo = button.option;
    // One pixel is left free on each side, which sizeHint() adds back as 2.
    combo.rect = option.rect.adjusted(1, 0, -1, 0);
    combo.state = option.state | QStyle::State_Enabled;
    combo.palette = option.palette;
    const QFont font = widgets::smallSystemFont(option.font);
    combo.fontMetrics = QFontMetrics(font);
    combo.frame = false;
    combo.iconSize = QSize(16, 16);
    const PreviewMenu menu = previewMode_.menuForRow(row);
    if (const PreviewMenuEntry* entry = menu.entryWithTag(menu.selectedTag)) {
        button.title = entry->title;
        if (!entry->imageName.isEmpty()) combo.currentIcon = iconNamed(entry->imageName);
    }
    // Asked after the icon is set, because the icon takes room from the text. In a very narrow
    // column the room can fall below zero, hence the lower bound of 0.
    const int room = labelRoom(styleOf(option), combo, option.widget);
    combo.currentText = elided(font, button.title, std::max(room, 0));
    return button;
}

// Both caches hold for elidedFont_ alone, so a new font empties them together, as does the
// thousandth shortened text.
void PreviewActionColumn::keepTextsOf(const QFont& font) const {
    // Kept small: the rooms change as the column is widened.
    if (elidedFont_ == font && elided_.size() < 1000) return;
    elided_.clear();
    advances_.clear();
    elidedFont_ = font;
}

int PreviewActionColumn::advance(const QFont& font, const QString& title) const {
    // Must come before the lookup: the key is the title without its font, and clearing the cache
    // later would leave the iterator dangling.
    keepTextsOf(font);
    auto found = advances_.find(title);
    if (found == advances_.end())
        found = advances_.insert(title, QFontMetrics(font).horizontalAdvance(title));
    return *found;
}

QString PreviewActionColumn::elided(const QFont& font, const QString& title, int room) const {
    keepTextsOf(font);
    // The room is part of the key, since the same title is cut differently at each width. A number
    // holds no line break, so "80", a break and "Copy" can stand for one pair only.
    const QString key = QString::number(room) + u'\n' + title;
    auto found = elided_.find(key);
    if (found == elided_.end())
        found = elided_.insert(key, QFontMetrics(font).elidedText(title, Qt::ElideRight, room));
    return *found;
}

// Icons do not depend on the font, so they stay when the texts are cleared. The reference points
// into the cache; popUpButton() copies the icon at once, before another insert.
const QIcon& PreviewActionColumn::iconNamed(const QString& imageName) const {
    auto found = icons_.find(imageName);
    if (found == icons_.end()) found = icons_.insert(imageName, app::namedIcon(imageName));
    return *found;
}

void PreviewActionColumn::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    LogTreeItem* row = rowOf(index);
    if (!row || !row->hasMenu()) {
        if (dataCell_) return dataCell_->paint(painter, option, index);
        return QStyledItemDelegate::paint(painter, option, index);
    }
    // The row's background is the outline's to draw; the pop-up button goes over it.
    QStyle& style = styleOf(option);
    const PopUpButton button = popUpButton(option, *row);
    // The painter is shared with the cells drawn after this one, so the smaller font must not leak
    // out.
    painter->save();
    painter->setFont(widgets::smallSystemFont(option.font));
    // The control comes first, since the title and icon are drawn over it by the next call.
    style.drawComplexControl(QStyle::CC_ComboBox, &button.option, painter, option.widget);
    style.drawControl(QStyle::CE_ComboBoxLabel, &button.option, painter, option.widget);
    painter->restore();
}

QSize PreviewActionColumn::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The same split as in paint(): a row without a menu is measured by whichever delegate draws
    // it.
    const LogTreeItem* row = rowOf(index);
    if ((!row || !row->hasMenu()) && dataCell_) return dataCell_->sizeHint(option, index);
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    if (!row || !row->hasMenu()) return hint;
    // The button the style makes around the title and icon, widened where its label would
    // still be short of the title.
    const QStyle& style = styleOf(option);
    PopUpButton button = popUpButton(option, *row);
    QStyleOptionComboBox& combo = button.option;
    // The full title is measured, not the shortened one, which depends on the width the cell has
    // at present.
    const int text = advance(widgets::smallSystemFont(option.font), button.title);
    const int icon = combo.currentIcon.isNull() ? 0 : combo.iconSize.width() + 4;
    // The button takes on the size the style suggests, so that labelRoom() below measures that
    // size and not the present cell.
    combo.rect.setSize(style.sizeFromContents(QStyle::CT_ComboBox, &combo,
                                              QSize(text + icon, combo.fontMetrics.height()),
                                              option.widget));
    // With a title of 120 pixels, a suggested width of 150 and a label room of 112, the button is
    // widened by 8 to 158, and the cell becomes 160. A title that fits adds nothing.
    const int width =
        combo.rect.width() + std::max(0, text - labelRoom(style, combo, option.widget));
    // The cell sets the button a pixel in from each side.
    hint.setWidth(width + 2);
    return hint;
}

bool PreviewActionColumn::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    const LogTreeItem* row = rowOf(index);
    if (row && row->hasMenu() && event->type() == QEvent::ToolTip) {
        const PopUpButton button = popUpButton(option, *row);
        // Only a shortened title gets its own tooltip; one that fits falls through to the base
        // class.
        if (button.option.currentText != button.title) {
            QToolTip::showText(event->globalPos(), button.title, view);
            return true;
        }
    }
    if (dataCell_ && (!row || !row->hasMenu()))
        return dataCell_->helpEvent(event, view, option, index);
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool PreviewActionColumn::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (!hasPopUp(index)) {
        if (dataCell_) return dataCell_->editorEvent(event, model, option, index);
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    // The menu opens on the press, not on the release. Other events, and presses of other buttons,
    // are left to the view.
    if (event->type() != QEvent::MouseButtonPress) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    const QWidget* widget = option.widget;
    // Opens below the cell, or at the pointer when there is no widget to map the cell's position
    // from.
    popUp(index, widget ? widget->mapToGlobal(option.rect.bottomLeft())
                        : press->globalPosition().toPoint());
    return true;
}

} // namespace vorn::logs
