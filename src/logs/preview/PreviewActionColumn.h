#pragma once

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <memory>

class QKeyEvent;
class QMenu;

namespace vorn::logs {

class LogTreeItem;
class PreviewMode;

// The cells of the log's second column: a row of a preview item with a menu shows its current
// action as a pop-up button whose menu, opened by a click, chooses another; every other row
// shows the column's own cell (by default, the model's text). The pop-up is drawn and its menu
// built from what the row knows of its item, never by asking the engine. In the view the
// column is made for (its parent), the current row's menu opens from the keyboard too: Space,
// Return, Enter, F4, Alt+Down, the menu key and Shift+F10.
class PreviewActionColumn : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PreviewActionColumn(PreviewMode& previewMode, QObject* parent = nullptr);
    ~PreviewActionColumn() override;

    // The cell for rows without a menu; not owned. Null: this delegate draws them plainly.
    void setDataCell(QAbstractItemDelegate* cell) { dataCell_ = cell; }
    // Whether the row of the index shows a pop-up.
    static bool hasPopUp(const QModelIndex& index);
    // The one menu of the column, rebuilt for the row whose pop-up is opened.
    QMenu& popUpMenu() const { return *menu_; }
    // Rebuilds the menu for the row and opens it at the point (global coordinates), its current
    // choice checked and highlighted, so that the keys move on from it; the entry chosen applies
    // to the row. Null for a row without a menu.
    QMenu* popUp(const QModelIndex& index, const QPoint& at);
    // Opens the menu of the view's current row below its cell in this column; null when the row
    // has none.
    QMenu* popUpCurrentRow(const QAbstractItemView& view);
    // Whether the key press opens a row's menu.
    static bool opensMenu(const QKeyEvent& event);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A pop-up's width is that of its button with the whole title.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A pop-up whose title is shortened shows the whole title as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // The row's pop-up as the cell draws it, and the whole title of its current entry: a title
    // wider than the button's label ends in "…" instead of being cut.
    struct PopUpButton {
        QStyleOptionComboBox option;
        QString title;
    };
    PopUpButton popUpButton(const QStyleOptionViewItem& option, const LogTreeItem& row) const;
    // One icon per image name for every row: a new icon per drawn row would leave its own
    // drawn pixmaps cached for each row scrolled past.
    const QIcon& iconNamed(const QString& imageName) const;
    // The title cut to the room, worked out once per title, room and font: rows share a few
    // titles, and cutting a text lays it out again, for every row drawn or measured.
    QString elided(const QFont& font, const QString& title, int room) const;
    // The title's width in the font, worked out once per title likewise.
    int advance(const QFont& font, const QString& title) const;
    // Forgets the cut titles and widths when the font is no longer theirs.
    void keepTextsOf(const QFont& font) const;

    PreviewMode& previewMode_;
    QPointer<QAbstractItemDelegate> dataCell_;
    std::unique_ptr<QMenu> menu_;
    // The row the open menu was built for.
    std::weak_ptr<LogTreeItem> menuRow_;
    mutable QHash<QString, QIcon> icons_;
    mutable QHash<QString, QString> elided_;
    mutable QHash<QString, int> advances_;
    mutable QFont elidedFont_;
};

} // namespace vorn::logs
