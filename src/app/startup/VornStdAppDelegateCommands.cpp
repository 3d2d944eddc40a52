// The script commands of the main window.
#include "app/startup/VornStdAppDelegate.h"

#include "app/base/ScriptQueue.h"
#include "app/base/ScriptsController.h"
#include "app/decryption/EncryptedFileDocument.h"
#include "app/import/Vorn5Importer.h"
#include "app/panes/ScriptsPane.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWindow.h"
#include "app/window/ScriptNaming.h"
#include "app/window/StandardToolbar.h"
#include "core/model/BatchScript.h"
#include "core/model/Duplication.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "widgets/KQSplitSubview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenu>

#include <unistd.h>

namespace vorn::app {

void VornStdAppDelegate::perform(Command command) {
    switch (command) {
    case Command::NewScript: newScriptAction(); break;
    case Command::NewBatchScript: newBatchScriptAction(); break;
    case Command::Duplicate: duplicateScriptAction(); break;
    case Command::NewDecryptionDocument: newDecryptionDocument(); break;
    case Command::ImportSettings: Vorn5Importer(*this).importFile(); break;
    case Command::Preview: previewAction(); break;
    case Command::Run: runAction(); break;
    case Command::Cancel: cancelAction(); break;
    case Command::Undo: undoAction(); break;
    case Command::Redo: redoAction(); break;
    case Command::ShowHideSettings: showHideSettingsAction(); break;
    case Command::ShowInspector: showInspectorPane(); break;
    case Command::ShowScripts: showScriptsCommand(); break;
    case Command::ShowSummary: showSummaryPane(); break;
    case Command::ShowSchedule: showSchedulerPane(); break;
    case Command::ShowMainWindow: showMainWindow(); break;
    case Command::Preferences: showPrefsWindow(); break;
    case Command::Close:
        // Closing the main window would end the application without its question: it closes
        // only by quitting, and its Close does nothing.
        break;
    case Command::Quit:
        // The main window asks whether the application may end; once it has closed, another
        // window still open (the preferences, the next version's notice) must not keep the
        // application running where the user can no longer reach it. Each is asked to close
        // all the same: one at work (a decryption writing into the user's folder) refuses,
        // and the application then ends only when that window closes.
        if (window() && !window()->close()) break;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other->isVisible() && !other->close()) return validateItems();
        QCoreApplication::quit();
        break;
    }
    validateItems();
}

void VornStdAppDelegate::showScriptsCommand() {
    if (!currentScript() && mainWindow_) {
        ScriptsPane& list = mainWindow_->scriptsPane();
        for (const model::Script* script : scripts().arrangedObjects())
            if (const int row = list.rowForRunScript(*script); row >= 0) {
                // The list's selection shows the pane for the script.
                list.selectRow(row);
                if (currentScript()) return;
                break;
            }
    }
    showScriptsPane();
}

void VornStdAppDelegate::newDecryptionDocument() {
    EncryptedFileDocument::open();
}

void VornStdAppDelegate::queueCurrentScript(QueueAction action) {
    (void)saveAction();
    if (model::Script* script = currentScript()) runQueue().queueScript(*script, action);
    validateItems();
}

void VornStdAppDelegate::previewAction() {
    queueCurrentScript(QueueAction::Preview);
}

void VornStdAppDelegate::runAction() {
    queueCurrentScript(QueueAction::Run);
}

void VornStdAppDelegate::cancelAction() {
    if (model::Script* script = currentScript()) runQueue().cancelScript(script->uuid());
    validateItems();
}

void VornStdAppDelegate::nameNewScript(model::Script& script) {
    QStringList names;
    for (const model::Script* listed : scripts().arrangedObjects())
        names << listed->name();
    if (std::optional<QString> name = nameForNewScript(names)) script.setName(*name);
}

void VornStdAppDelegate::newScriptAction() {
    model::RunScript* script = newRunScript();
    if (!script) return;
    nameNewScript(*script);
    updateUIForNewScript(script);
}

void VornStdAppDelegate::newBatchScriptAction() {
    store::ObjectContext* context = managedObjectContext();
    if (!context) return;
    auto* batch = context->insertAs<model::BatchScript>(QStringLiteral("BatchScript"));
    batch->setValue(u"order", double(scripts().arrangedObjects().size()));
    store::ManagedObject* settings = context->insert(QStringLiteral("Settings"));
    settings->setValue(u"runAsUser", qint64(::geteuid()));
    batch->setToOne(u"settings", settings);
    nameNewScript(*batch);
    updateUIForNewScript(batch);
}

model::Script* VornStdAppDelegate::duplicateScriptAction() {
    model::Script* script = currentScript();
    return script ? duplicateScript(*script) : nullptr;
}

model::Script* VornStdAppDelegate::duplicateScript(model::Script& script) {
    // A batch's copy lists the same scripts: its members are linked, never copied.
    auto* copy = dynamic_cast<model::Script*>(model::duplicatePartialMOSubgraph(
        &script, true,
        {QStringLiteral("enclosingBatchScripts"), QStringLiteral("runLogs"),
         QStringLiteral("scripts")}));
    if (!copy) return nullptr;
    if (script.entity().hasRelationship(u"scripts"))
        copy->setToMany(u"scripts", script.toMany(u"scripts"));
    copy->setName(localizedObjectFormat("%@ Copy", {script.name()}));
    copy->setValue(u"order", double(scripts().arrangedObjects().size()));
    (void)saveAction();
    updateUIForNewScript(copy);
    return copy;
}

void VornStdAppDelegate::updateUIForNewScript(model::Script* script) {
    reloadScripts();
    if (!mainWindow_ || !script) return;
    ScriptsPane& list = mainWindow_->scriptsPane();
    const bool batch = dynamic_cast<model::BatchScript*>(script);
    list.selectRow(batch ? list.numberOfRows() - 1 : list.rowForRunScript(*script));
    showScriptsPane();
    // The keyboard goes to the new script's row, where F2 names it, and not wherever the view
    // it was in fell to when that view made way for the new script's.
    if (QWidget* rows = list.widget()) rows->setFocus(Qt::OtherFocusReason);
}

void VornStdAppDelegate::undoAction() {
    if (store::ObjectContext* context = managedObjectContext()) context->undo();
    reloadScripts();
}

void VornStdAppDelegate::redoAction() {
    if (store::ObjectContext* context = managedObjectContext()) context->redo();
    reloadScripts();
}

void VornStdAppDelegate::showHideSettingsAction() {
    if (!mainWindow_) return;
    widgets::KQSplitSubview& settings = mainWindow_->settingsSubview();
    if (settings.isCollapsed())
        settings.expandWithAnimation();
    else
        settings.collapseWithAnimation();
}

CommandState VornStdAppDelegate::commandState() const {
    CommandState state;
    state.hasMainWindow = mainWindow_;
    model::Script* script = currentScript();
    state.hasCurrentScript = script;
    state.status = script ? runQueue().scriptStatus(script->uuid()) : kNotQueued;
    if (mainWindow_) {
        state.inspectorOpen = !mainWindow_->inspectorPanel().isHidden();
        state.settingsStatus = mainWindow_->settingsSubview().status();
    }
    return state;
}

void VornStdAppDelegate::validateItems() {
    if (commands_) commands_->validate(commandState());
    if (toolbar_) toolbar_->validateVisibleItems();
}

void VornStdAppDelegate::selectedScriptDidChange() {
    validateItems();
}

} // namespace vorn::app
