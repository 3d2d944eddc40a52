#pragma once

#include "app/base/CommandValidation.h"
#include "core/util/Result.h"

#include <QUrl>

class QWidget;

namespace vorn::store {
class ManagedObject;
class ObjectContext;
} // namespace vorn::store

namespace vorn::model {
class Script;
}

namespace vorn::app {

class AlertPresenter;
class ScriptQueue;
class ScriptsController;

// What the editor and the logs may ask of the application: its store, its scripts and their
// queue, its window, and the commands the panes share. The application's delegate answers it;
// the libraries above the application know it only through this.
class AppShell {
public:
    virtual ~AppShell() = default;

    // The one main context; nullptr until the store is open.
    virtual store::ObjectContext* managedObjectContext() const = 0;
    virtual store::ManagedObject* userPreferences() = 0;
    // The explicit save: retried, and the daemon asked to read the store again.
    virtual Status saveAction() = 0;
    // The script selected in the main window; nullptr when none is.
    virtual model::Script* currentScript() const = 0;
    // Every script, in order, and the selection.
    virtual ScriptsController& scripts() const = 0;
    virtual ScriptQueue& runQueue() const = 0;
    virtual QWidget* window() const = 0;
    virtual void showPrefsWindow() = 0;
    // Where alerts are put to the user.
    virtual AlertPresenter& alerts() const = 0;
    // A link of the application's own scheme ("vornpro:...").
    virtual void handleInternalURL(const QUrl& url) = 0;

    // A copy of the script with new identities, named "<name> Copy", listed last and saved.
    virtual model::Script* duplicateScript(model::Script& script) = 0;
    virtual void reloadScriptsTable() = 0;
    // Shows the schedules when the daemon answers, else the notice that it doesn't.
    virtual void reloadSchedulePane() = 0;
    virtual void showScriptsPane() = 0;
    virtual void showSummaryPane() = 0;
    virtual void showSchedulerPane() = 0;
    // Opens the inspector's side panel, or closes it when open.
    virtual void showInspectorPane() = 0;
    // A command of the main window's menus (Preview, Run, Duplicate...), and the state that
    // enables and titles their items.
    virtual void perform(Command command) = 0;
    virtual CommandState commandState() const = 0;
    // Enables and retitles the menu and toolbar items again: a pane's state they follow changed.
    virtual void validateItems() {}
};

} // namespace vorn::app
