#pragma once

#include "app/base/CommandValidation.h"
#include "app/window/ValidatedViewToolbarItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPoint;
class QToolBar;
class QToolButton;

namespace vorn::widgets {
class SegmentedControl;
}

namespace vorn::app {

class AppShell;
class LogPane;

// The main window's toolbar: it makes its items from the item table, wires the search field,
// the severity filter and the action pull-down to the log as they are added, and lets the shell
// enable and retitle the items. The user shows or hides each allowed item from the toolbar's
// context menu; the arrangement is kept in the user defaults under the toolbar's identifier, and
// the default set is the first one.
class StandardToolbar : public QObject {
    Q_OBJECT
public:
    static inline const QString kToolbarIdentifier = QStringLiteral("Vorn Toolbar Identifier");
    // The widths of the controls.
    static constexpr int kSearchWidth = 130;
    static constexpr int kFilterWidth = 110;
    static constexpr int kActionWidth = 120;

    // Installs the toolbar in the window; the shell carries out its commands and the log its
    // filter items. Both outlive it.
    StandardToolbar(QMainWindow& window, AppShell& shell, LogPane& log);
    ~StandardToolbar() override;

    QToolBar& toolbar() const { return *toolbar_; }
    // The identifiers of the items in the toolbar, in order, spacers included.
    QStringList itemIdentifiers() const;
    // The item of the identifier in the toolbar; nullptr when it isn't there.
    QAction* item(const QString& identifier) const;

    // Adds an item where its neighbours in the default (or else the allowed) set say, or
    // removes it, and keeps the arrangement. Spacers and unknown identifiers are left alone.
    void setItemShown(const QString& identifier, bool shown);
    // What the context menu offers: one entry per allowed item, checked while it is shown.
    static QStringList customizableItemIdentifiers();
    // The context menu, its entries in the allowed set's order.
    QMenu* makeCustomizationMenu(QWidget* parent);

    // Enables and retitles every item by the shell's and the log's state.
    void validateVisibleItems();

    // The controls in the toolbar; nullptr while their item isn't there.
    ValidatedViewToolbarItem* activeSearchItem() const { return activeSearchItem_; }
    ValidatedViewToolbarItem* activeFilterItem() const { return activeFilterItem_; }
    ValidatedViewToolbarItem* activeActionItem() const { return activeActionItem_; }
    QLineEdit* searchField() const;
    widgets::SegmentedControl* filterControl() const;
    QToolButton* actionButton() const;
    // The action pull-down's entries by their place in its menu: 0 the pull-down's title, 1 to
    // 3 the choices, 4 the separator, 5 to 10 the actions Nothing to Error.
    QList<QAction*> actionEntries() const;

private:
    struct Entry {
        QString identifier;
        QAction* action;
        // The command an item of the shell carries out now (Run turns into Cancel).
        ToolbarItemState state;
    };

    // A new item for a known identifier (spacers too); nullptr for any other.
    QAction* makeItem(const QString& identifier);
    QAction* makeSpacer(const QString& identifier);
    ValidatedViewToolbarItem* makeSearchItem();
    ValidatedViewToolbarItem* makeFilterItem();
    ValidatedViewToolbarItem* makeActionItem();
    // Shows the log's filter in the severity segments and the action entries.
    void showFilterState();

    void insertItem(int position, const QString& identifier);
    void removeItem(int position);
    // Takes a control item in and wires it to the log, or lets it go.
    void itemWillBeAdded(QAction* item);
    void itemWasRemoved(QAction* item);
    // Where a shown item goes.
    int positionFor(const QString& identifier) const;
    int indexOf(const QString& identifier) const;
    void itemTriggered(const QString& identifier);
    void storeArrangement() const;
    void showContextMenu(const QPoint& position);

    AppShell& shell_;
    LogPane& log_;
    QToolBar* toolbar_;
    std::vector<Entry> entries_;
    QPointer<ValidatedViewToolbarItem> activeSearchItem_;
    QPointer<ValidatedViewToolbarItem> activeFilterItem_;
    QPointer<ValidatedViewToolbarItem> activeActionItem_;
};

} // namespace vorn::app
