#pragma once

#include "app/base/CommandValidation.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;

namespace vorn::app {

// The main window's menus: one action per item, each carrying out its item's current command,
// and retitled, re-keyed and enabled by validate().
class MainCommands : public QObject {
    Q_OBJECT
public:
    using Perform = std::function<void(Command)>;
    MainCommands(QMainWindow& window, Perform perform);

    void validate(const CommandState& state);

    // The menu item that was made for the command (it may stand for another one now).
    QAction* menuItem(Command madeFor) const;
    QList<QAction*> menuItems() const;
    Command currentCommand(const QAction* item) const;
    QMenu* fileMenu() const { return fileMenu_; }

signals:
    // A menu opens: its items want validating.
    void aboutToShowMenu();

private:
    struct MenuEntry {
        Command madeFor;
        QAction* action;
        MenuItemState state;
    };
    QAction* addMenuItem(QMenu* menu, Command command, const char* title,
                         const QKeySequence& key = {});
    void apply(MenuEntry& entry);

    Perform perform_;
    QMenu* fileMenu_ = nullptr;
    std::vector<MenuEntry> menu_;
};

} // namespace vorn::app
