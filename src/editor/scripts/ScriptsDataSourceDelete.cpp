// Deleting a script with the files of its runs and its catalog.
#include "editor/scripts/ScriptsDataSource.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "app/base/ScriptQueue.h"
#include "app/base/ScriptsController.h"
#include "app/startup/DeletionSaving.h"
#include "core/model/BatchRunLog.h"
#include "core/model/RunLog.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "editor/base/OrderedRowMoves.h"
#include "editor/scripts/ScriptsTableView.h"

namespace vorn::editor {

namespace {

void addRunFiles(model::RunLog& log, QStringList& files) {
    if (const Result<QString> path = log.logFilePath(); path.ok()) files << path.value();
    if (const Result<QString> path = log.detailsFilePath(); path.ok()) files << path.value();
}

// The files that go with the script: a run script's catalog and the files of its runs; the
// files of the member runs of a batch script's runs.
QStringList filesOfScript(model::Script& script) {
    QStringList files;
    if (auto* runScript = dynamic_cast<model::RunScript*>(&script))
        if (const Result<QString> path = runScript->catalogStoragePath(); path.ok())
            files << path.value();
    for (model::AbstractRunLog* log : script.runLogs()) {
        if (auto* runLog = dynamic_cast<model::RunLog*>(log)) addRunFiles(*runLog, files);
        if (auto* batchLog = dynamic_cast<model::BatchRunLog*>(log))
            for (model::RunLog* member : batchLog->scriptRuns())
                addRunFiles(*member, files);
    }
    return files;
}

} // namespace

void ScriptsDataSource::deleteItemAtRow(int row) {
    model::Script* script = scriptForTableIndex(row);
    store::ObjectContext* context = shell_.managedObjectContext();
    if (!script || !context) return;
    app::AlertPresenter& alerts = shell_.alerts();
    if (shell_.runQueue().scriptStatus(script->uuid()) != app::kNotQueued) {
        alerts.present({localizedString("Script is active"),
                        localizedString("Can't delete an active script. Please cancel and try "
                                        "again."),
                        {localizedString("OK")}});
        return;
    }
    const int answer =
        alerts.present({localizedObjectFormat("Are you sure you wish to delete the script \"%@\"?",
                                              {script->name()}),
                        localizedString("You cannot undo this action."),
                        {localizedString("OK"), localizedString("Cancel")}});
    if (answer != 0) return;

    const QStringList files = filesOfScript(*script);
    QList<store::ManagedObject*> remaining;
    for (model::Script* listed : shell_.scripts().arrangedObjects())
        if (listed != script) remaining << listed;
    // Its settings and run records go with it by the model's delete rules; batches that list a
    // run script only let go of it. The files go only once no saved record names them any longer.
    const Status saved = app::deleteRecordsWithFiles(
        shell_, *context,
        [&] {
            context->deleteObject(script);
            numberInOrder(remaining);
        },
        files);
    if (!saved.ok()) {
        logMessage(
            QStringLiteral("The script couldn't be deleted: %1").arg(saved.error().toString()));
        alerts.present({localizedString("The script could not be deleted."),
                        saved.error().description(),
                        {localizedString("OK")}});
        shell_.scripts().fetch();
        return;
    }
    shell_.scripts().fetch();
    if (view_) view_->selectRow(row - 1);
}

} // namespace vorn::editor
