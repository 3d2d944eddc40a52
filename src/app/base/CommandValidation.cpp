/*
 * Works out the title, key, command and enabled state of menu and toolbar items from a snapshot of
 * the window's state. A menu item carries its command and title from call to call, and these
 * choose its next form, so a run item can turn into a cancel item and back. A toolbar item is
 * chosen by its identifier instead, and its run and preview forms are worked out afresh.
 */
#include "app/base/CommandValidation.h"

#include "app/base/ScriptQueue.h"
#include "core/util/LocalizedString.h"

namespace vorn::app {

namespace {

bool waitsOrRuns(int status) {
    return status == kRunQueued || status == kRunning;
}

bool previewQueuedOrShown(int status) {
    return status == kPreviewQueued || status == kPreviewing || status == kPreviewShown;
}

// Leaves the enabled flag to the caller. The title is a lookup key, translated here.
void become(MenuItemState& item, Command command, const char* title, const QKeySequence& key) {
    item.command = command;
    item.title = localizedString(title);
    item.key = key;
}

// Collapsed or on its way there.
bool settingsHidden(int settingsStatus) {
    return settingsStatus == 1 || settingsStatus == -1;
}

} // namespace

void validateMenuItem(MenuItemState& item, const CommandState& state) {
    if (!state.hasMainWindow) {
        item.enabled = false;
        return;
    }
    const bool script = state.hasCurrentScript;
    // Without a script the status counts as not queued, so a leftover status can't turn an item
    // into a cancel item.
    const int status = script ? state.status : kNotQueued;
    switch (item.command) {
    case Command::Duplicate:
        item.enabled = script;
        return;
    case Command::Run:
        item.enabled = script;
        if (script && waitsOrRuns(status)) become(item, Command::Cancel, "Cancel Run", kCancelKey);
        return;
    case Command::Preview:
        // Off while the script waits to run or runs. A preview that is queued, under way or shown
        // keeps the item enabled, as the way to cancel it.
        item.enabled = script && !waitsOrRuns(status);
        if (script && previewQueuedOrShown(status))
            become(item, Command::Cancel, "Cancel Preview", kCancelKey);
        return;
    case Command::Cancel:
        // Run and Preview items both become this command, so the title alone tells which one to
        // turn back into. It must stay the text that the Preview case passes to become(); with
        // other wording the item would come back as Run.
        if (item.title == localizedString("Cancel Preview")) {
            item.enabled = script;
            if (!(script && previewQueuedOrShown(status)))
                become(item, Command::Preview, "Preview", kPreviewKey);
        } else {
            item.enabled = script;
            if (!(script && waitsOrRuns(status))) become(item, Command::Run, "Run", kRunKey);
        }
        return;
    case Command::Close:
        // The main window closes only by quitting (see Quit).
        item.enabled = false;
        return;
    case Command::ShowInspector:
        item.title = localizedString(state.inspectorOpen ? "Hide Inspector" : "Show Inspector");
        item.enabled = true;
        return;
    case Command::ShowHideSettings:
        item.title =
            localizedString(settingsHidden(state.settingsStatus) ? "Show Settings" : "Hide Settings");
        item.enabled = script;
        return;
    default:
        item.enabled = true;
        return;
    }
}

void validateToolbarItem(ToolbarItemState& item, const CommandState& state) {
    const bool script = state.hasCurrentScript;
    const int status = script ? state.status : kNotQueued;
    if (item.identifier == toolbarItem::kRun) {
        const bool cancel = script && waitsOrRuns(status);
        item.label = localizedString(cancel ? "Cancel" : "Run");
        item.image = cancel ? QStringLiteral("Cancel") : QStringLiteral("Run");
        item.command = cancel ? Command::Cancel : Command::Run;
        // Off only while a preview is being made; a queued or shown preview leaves the button on.
        item.enabled = script && status != kPreviewing;
    } else if (item.identifier == toolbarItem::kPreview) {
        const bool cancel = script && previewQueuedOrShown(status);
        item.label = localizedString(cancel ? "Cancel" : "Preview");
        item.image = cancel ? QStringLiteral("Cancel") : QStringLiteral("Preview32");
        item.command = cancel ? Command::Cancel : Command::Preview;
        item.enabled = script && status != kRunning;
    } else if (item.identifier == toolbarItem::kSettings) {
        item.label =
            localizedString(settingsHidden(state.settingsStatus) ? "Show Settings" : "Hide Settings");
        item.enabled = script;
    } else if (item.identifier == toolbarItem::kInspector) {
        item.label = localizedString(state.inspectorOpen ? "Hide Inspector" : "Show Inspector");
        item.enabled = true;
    } else if (item.identifier == toolbarItem::kNew || item.identifier == toolbarItem::kNewBatch) {
        item.enabled = true;
    } else {
        // An unknown identifier is disabled, whereas a menu command without a case of its own is
        // enabled.
        item.enabled = false;
    }
}

} // namespace vorn::app
