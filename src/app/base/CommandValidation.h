#pragma once

#include <QKeySequence>
#include <QString>

namespace vorn::app {

// The commands of the main window's menus and toolbar.
enum class Command {
    NewScript,
    NewBatchScript,
    Duplicate,
    NewDecryptionDocument,
    ImportSettings,
    Preview,
    Run,
    Cancel,
    Undo,
    Redo,
    ShowHideSettings,
    ShowInspector,
    ShowScripts,
    ShowSummary,
    ShowSchedule,
    ShowMainWindow,
    Preferences,
    Close,
    Quit,
};

// The keys of the run commands. Preview's is no key of any desktop's standard bindings.
inline const QKeySequence kRunKey{Qt::CTRL | Qt::Key_R};
inline const QKeySequence kPreviewKey{Qt::CTRL | Qt::SHIFT | Qt::Key_Y};
inline const QKeySequence kCancelKey{Qt::CTRL | Qt::Key_Period};

// What the items are enabled and titled by.
struct CommandState {
    bool hasMainWindow = true;
    // The script selected in the main window, and its queue status.
    bool hasCurrentScript = false;
    int status = 0;
    bool inspectorOpen = false;
    // The settings pane's status (collapsed 1, collapsing -1, normal 0, expanding -2).
    int settingsStatus = 0;
};

// A menu item: its command, title, key and whether it is enabled. The run commands' items turn
// into cancel items while their script waits or runs, and back.
struct MenuItemState {
    Command command;
    QString title;
    QKeySequence key;
    bool enabled = true;
};
void validateMenuItem(MenuItemState& item, const CommandState& state);

// A toolbar item by its identifier: its label, image, command and whether it is enabled.
struct ToolbarItemState {
    QString identifier;
    QString label;
    QString image;
    Command command;
    bool enabled = false;
};
void validateToolbarItem(ToolbarItemState& item, const CommandState& state);

namespace toolbarItem {
inline const QString kRun = QStringLiteral("Run Item Identifier");
inline const QString kPreview = QStringLiteral("Preview Item Identifier");
inline const QString kSettings = QStringLiteral("Settings Item Identifier");
inline const QString kInspector = QStringLiteral("Inspector Item Identifier");
inline const QString kNew = QStringLiteral("New Item Identifier");
inline const QString kNewBatch = QStringLiteral("New Batch Item Identifier");
} // namespace toolbarItem

} // namespace vorn::app
