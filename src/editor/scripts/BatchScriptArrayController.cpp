/*
 * Presents the "scripts" relation of one batch script as a two-column table and edits it. The
 * names come from the base class, while status texts and icons are looked up in the run queue by
 * the script's uuid at each request. Members arrive through addMember(), called directly or by a
 * drop from the scripts list. Adding and removing both change the relation, process the context's
 * pending changes and then reload the rows.
 */
#include "editor/scripts/BatchScriptArrayController.h"

#include "app/base/AppShell.h"
#include "app/window/StatusTransformers.h"
#include "core/model/BatchScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/base/MovedRows.h"
#include "editor/scripts/ScriptsDataSource.h"
#include "editor/scripts/ScriptsTableView.h"

namespace vorn::editor {

// The shell's context must exist, as it is dereferenced here. The Status column is bound to
// "uuid", but data() replaces that value with a message.
BatchScriptArrayController::BatchScriptArrayController(app::AppShell& shell, QObject* parent)
    : DNDArrayController(*shell.managedObjectContext(),
                         {{localizedString("Name"), QStringLiteral("name")},
                          {localizedString("Status"), QStringLiteral("uuid")}},
                         parent),
      shell_(shell) {}

QVariant BatchScriptArrayController::data(const QModelIndex& index, int role) const {
    const QList<store::ManagedObject*>& members = arrangedObjects();
    if (!index.isValid() || index.row() >= members.size()) return {};
    const QString uuid = members[index.row()]->value(u"uuid").toString();
    if (index.column() == kStatusColumn && role == Qt::DisplayRole)
        return app::statusMessage(shell_.runQueue(), uuid);
    if (index.column() == kNameColumn && role == Qt::DecorationRole)
        return app::queueStatusIcon(shell_.runQueue(), shell_.scripts(), uuid);
    // Other roles stop here, since the base class would work from the column's bound key, the
    // uuid.
    if (index.column() == kStatusColumn) return {};
    return DNDArrayController::data(index, role);
}

void BatchScriptArrayController::queueStatusChanged() {
    const int rows = rowCount();
    // Both columns are reported because a status change affects the icon beside the name as well
    // as the status text.
    if (rows > 0) emit dataChanged(index(0, kNameColumn), index(rows - 1, kStatusColumn));
}

void BatchScriptArrayController::setBatchScript(model::BatchScript* batch) {
    setContent(batch, QStringLiteral("scripts"));
}

void BatchScriptArrayController::removeObjectsAtArrangedObjectIndexes(const QList<int>& rows) {
    store::ManagedObject* batch = contentOwner();
    if (!batch) return;
    // The list is copied so that the row numbers keep their meaning while members are removed from
    // the relation.
    const QList<store::ManagedObject*> members = arrangedObjects();
    for (int row : rows)
        if (row >= 0 && row < members.size()) batch->removeFromMany(u"scripts", members[row]);
    context().processPendingChanges();
    reload();
}

Qt::DropActions BatchScriptArrayController::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

bool BatchScriptArrayController::validateDrop(const QMimeData* data, int) const {
    QObject* source = movedRowsSource(data);
    // Rows dragged from this same table are refused, as is any drop while no batch script is set.
    return contentOwner() && source && source != tableView();
}

bool BatchScriptArrayController::acceptDrop(const QMimeData* data, int) {
    // This is stricter than validateDrop(): the source must be the scripts list, because the
    // dragged row numbers are looked up in that list's data source.
    auto* scriptsList = qobject_cast<ScriptsTableView*>(movedRowsSource(data));
    const std::optional<QList<int>> rows = movedRowsOf(data);
    if (!scriptsList || !rows || rows->isEmpty()) return false;
    model::Script* script = scriptsList->dataSource().scriptForTableIndex(rows->first());
    return script && addMember(*script);
}

bool BatchScriptArrayController::addMember(model::Script& script) {
    store::ManagedObject* batch = contentOwner();
    // Batch scripts and scripts that are already members are turned down here, which covers drops
    // too, since acceptDrop() ends in this method.
    if (!batch || script.entityName() != QStringLiteral("RunScript") ||
        arrangedObjects().contains(&script))
        return false;
    batch->addToMany(u"scripts", &script);
    context().processPendingChanges();
    reload();
    return true;
}

} // namespace vorn::editor
