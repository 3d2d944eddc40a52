/*
 * Ties the removal of files to a successful save of the deleted records.
 */
#include "app/startup/DeletionSaving.h"

#include "app/base/AppShell.h"
#include "core/store/ObjectContext.h"

#include <QFile>

namespace vorn::app {

Status deleteRecordsWithFiles(AppShell& shell, store::ObjectContext& context,
                              const std::function<void()>& deleteRecords,
                              const QStringList& files) {
    // Closes off earlier pending changes, so that undoing the deletion doesn't take them back too.
    context.processPendingChanges();
    deleteRecords();
    context.processPendingChanges();
    const Status saved = shell.saveAction();
    if (!saved.ok()) {
        // Without an undo step to take back, rollback is the fallback.
        if (context.isUndoEnabled() && context.canUndo())
            context.undo();
        else
            context.rollback();
        context.clearUndoStack();
        return saved;
    }
    context.clearUndoStack();
    for (const QString& file : files)
        QFile::remove(file);
    return {};
}

} // namespace vorn::app
