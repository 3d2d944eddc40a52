/*
 * Builds the main window's menus and toolbar and sends each chosen item to one callback. Every
 * item has a record of its state beside its QAction; validate passes the records through the
 * validation functions and copies the outcome to the actions. Validation can change a record's
 * command as well as its text, so a handler looks the command up when it is triggered, while
 * madeFor keeps the one the item was created with.
 */
#include "app/MainCommands.h"

#include "app/NamedImages.h"
#include "core/util/LocalizedString.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QSizePolicy>
#include <QToolBar>

namespace vorn::app {

// The window is the parent, so Qt deletes this object along with it.
MainCommands::MainCommands(QMainWindow& window, Perform perform)
    : QObject(&window), perform_(std::move(perform)) {
    // Room for the 18 menu items and 4 toolbar items added below. It only saves reallocation; the
    // handlers hold indexes, so going past it breaks nothing.
    menu_.reserve(32);
    tools_.reserve(8);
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
    addMenuItem(fileMenu_, Command::Close, "Close", QKeySequence::Close);
    // Quitting is heard in every window of the application.
    addMenuItem(fileMenu_, Command::Quit, "Quit", QKeySequence::Quit)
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

    toolbar_ = window.addToolBar(localizedString("Toolbar"));
    // Qt's saveState and restoreState tell toolbars apart by object name, so this must not be
    // translated or changed lightly.
    toolbar_->setObjectName(QStringLiteral("Vorn Toolbar Identifier"));
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolbarItem(toolbarItem::kNew, Command::NewScript, "New", "NewScript");
    addToolbarItem(toolbarItem::kPreview, Command::Preview, "Preview", "Preview32");
    addToolbarItem(toolbarItem::kRun, Command::Run, "Run", "Run");
    // An empty widget that takes up the spare width and so pushes the inspector item to the far
    // end.
    auto* space = new QWidget(toolbar_);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(space);
    addToolbarItem(toolbarItem::kInspector, Command::ShowInspector, "Show Inspector", "Inspect");

    // One signal for all four menus, sent before a menu is shown, when there is still time to
    // validate its items.
    for (QMenu* menu : {fileMenu_, edit, view, windows})
        connect(menu, &QMenu::aboutToShow, this, [this] { emit aboutToShowMenu(); });
}

// Returns the action so that the caller can adjust it further, as is done for Quit.
QAction* MainCommands::addMenuItem(QMenu* menu, Command command, const char* title,
                                   const QKeySequence& key) {
    auto* action = new QAction(localizedString(title), menu);
    menu->addAction(action);
    menu_.push_back({command, action, {command, action->text(), key, true}});
    apply(menu_.back());
    // The handler captures an index because a reference into menu_ would dangle if a later
    // push_back moved the entries. Entries are only ever appended here, so the index stays right.
    const size_t index = menu_.size() - 1;
    connect(action, &QAction::triggered, this, [this, index] { perform_(menu_[index].state.command); });
    return action;
}

void MainCommands::addToolbarItem(const QString& identifier, Command command, const char* label,
                                  const char* image) {
    auto* action = new QAction(namedIcon(QString::fromLatin1(image)), localizedString(label),
                               toolbar_);
    action->setObjectName(identifier);
    toolbar_->addAction(action);
    tools_.push_back({action, {identifier, action->text(), QString::fromLatin1(image), command}});
    const size_t index = tools_.size() - 1;
    connect(action, &QAction::triggered, this, [this, index] { perform_(tools_[index].state.command); });
}

// Used both when an item is made and after each validation, so the record is what decides and a
// text set directly on the action is overwritten.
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
    for (ToolEntry& entry : tools_) {
        // The image name from before validation is kept for comparison, so the icon is loaded
        // again only when the name has changed.
        const QString image = entry.state.image;
        validateToolbarItem(entry.state, state);
        entry.action->setText(entry.state.label);
        entry.action->setEnabled(entry.state.enabled);
        if (entry.state.image != image) entry.action->setIcon(namedIcon(entry.state.image));
    }
}

// Finds an item by its original command, even after validation has given it another; null when no
// menu item was made for it.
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

// Answers with the command the item would perform now, looking through the menus and then the
// toolbar.
Command MainCommands::currentCommand(const QAction* item) const {
    for (const MenuEntry& entry : menu_)
        if (entry.action == item) return entry.state.command;
    for (const ToolEntry& entry : tools_)
        if (entry.action == item) return entry.state.command;
    // The answer for an action that belongs to neither, null included.
    return Command::ShowMainWindow;
}

// Goes by the identifier and not the command, since a toolbar item's command is part of the state
// that validation receives; null when there is no such item.
QAction* MainCommands::toolbarItem(const QString& identifier) const {
    for (const ToolEntry& entry : tools_)
        if (entry.state.identifier == identifier) return entry.action;
    return nullptr;
}

} // namespace vorn::app
