/*
 * Builds the menus of the main window and keeps one entry per item, tying its action to the
 * command it now stands for. Opening a menu emits aboutToShowMenu, and a listener can answer with
 * validate, which updates each entry's state and copies it to the action. Choosing an item passes
 * the entry's current command to the perform function given at construction.
 */
#include "app/window/MainCommands.h"

#include "app/base/StandardKeys.h"
#include "core/util/LocalizedString.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

namespace vorn::app {

MainCommands::MainCommands(QMainWindow& window, Perform perform)
    : QObject(&window), perform_(std::move(perform)) {
    // This only spares reallocations while the menus are filled; nothing relies on the entries
    // staying where they are.
    menu_.reserve(32);
    QMenuBar* bar = window.menuBar();
    fileMenu_ = bar->addMenu(localizedString("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    addMenuItem(fileMenu_, Command::NewScript, "New Script", QKeySequence::New);
    addMenuItem(fileMenu_, Command::NewBatchScript, "New Batch Script");
    addMenuItem(fileMenu_, Command::Duplicate, "Duplicate");
    fileMenu_->addSeparator();
    addMenuItem(fileMenu_, Command::ImportSettings, "Import Vorn 5 Settings...");
    addMenuItem(fileMenu_, Command::NewDecryptionDocument, "Decryption Tool...");
    fileMenu_->addSeparator();
    addMenuItem(fileMenu_, Command::Preview, "Preview", kPreviewKey);
    addMenuItem(fileMenu_, Command::Run, "Run", kRunKey);
    fileMenu_->addSeparator();
    // An entry holds a single key, so the first of the standard ones is taken; the list must not
    // be empty.
    addMenuItem(fileMenu_, Command::Close, "Close", standardKeys(QKeySequence::Close).first());
    // Quitting is heard in every window of the application.
    addMenuItem(fileMenu_, Command::Quit, "Quit", standardKeys(QKeySequence::Quit).first())
        ->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* edit = bar->addMenu(localizedString("&Edit"));
    addMenuItem(edit, Command::Undo, "Undo", QKeySequence::Undo);
    addMenuItem(edit, Command::Redo, "Redo", QKeySequence::Redo);
    edit->addSeparator();
    addMenuItem(edit, Command::Preferences, "Preferences...", QKeySequence::Preferences);

    QMenu* view = bar->addMenu(localizedString("&View"));
    addMenuItem(view, Command::ShowScripts, "Scripts");
    addMenuItem(view, Command::ShowSummary, "Summary");
    addMenuItem(view, Command::ShowSchedule, "Schedule");
    view->addSeparator();
    addMenuItem(view, Command::ShowHideSettings, "Hide Settings");
    addMenuItem(view, Command::ShowInspector, "Show Inspector");

    QMenu* windows = bar->addMenu(localizedString("&Window"));
    addMenuItem(windows, Command::ShowMainWindow, "Vorn Pro");

    for (QMenu* menu : {fileMenu_, edit, view, windows})
        connect(menu, &QMenu::aboutToShow, this, [this] { emit aboutToShowMenu(); });
}

// The menu owns the action, while menu_ only points to it. Each entry starts enabled and stands
// for the command it was made for.
QAction* MainCommands::addMenuItem(QMenu* menu, Command command, const char* title,
                                   const QKeySequence& key) {
    auto* action = new QAction(localizedString(title), menu);
    menu->addAction(action);
    menu_.push_back({command, action, {command, action->text(), key, true}});
    apply(menu_.back());
    // The index is captured because a pointer into menu_ would dangle when the vector grows.
    // Entries are never removed, so it stays right, and the command is read at the click, after
    // whatever validate made of it.
    const size_t index = menu_.size() - 1;
    connect(action, &QAction::triggered, this, [this, index] { perform_(menu_[index].state.command); });
    return action;
}

void MainCommands::apply(MenuEntry& entry) {
    entry.action->setText(entry.state.title);
    entry.action->setShortcut(entry.state.key);
    entry.action->setEnabled(entry.state.enabled);
}

void MainCommands::validate(const CommandState& state) {
    for (MenuEntry& entry : menu_) {
        validateMenuItem(entry.state, state);
        apply(entry);
    }
}

// Searches by the command given at construction, which validate leaves alone, so an item is still
// found after it was retitled.
QAction* MainCommands::menuItem(Command madeFor) const {
    for (const MenuEntry& entry : menu_)
        if (entry.madeFor == madeFor) return entry.action;
    return nullptr;
}

QList<QAction*> MainCommands::menuItems() const {
    QList<QAction*> items;
    for (const MenuEntry& entry : menu_)
        items << entry.action;
    return items;
}

Command MainCommands::currentCommand(const QAction* item) const {
    for (const MenuEntry& entry : menu_)
        if (entry.action == item) return entry.state.command;
    // An action that isn't in these menus, or a null one, falls back to this command.
    return Command::ShowMainWindow;
}

} // namespace vorn::app
