#include "editor/scripts/BatchScriptArrayController.h"

#include "core/model/BatchScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/base/MovedRows.h"
#include "editor/scripts/ScriptsDataSource.h"
#include "editor/scripts/ScriptsTableView.h"

namespace vorn::editor {

BatchScriptArrayController::BatchScriptArrayController(store::ObjectContext& context,
                                                       QObject* parent)
    : DNDArrayController(context, {{localizedString("Name"), QStringLiteral("name")}}, parent) {}

void BatchScriptArrayController::setBatchScript(model::BatchScript* batch) {
    setContent(batch, QStringLiteral("scripts"));
}

void BatchScriptArrayController::removeObjectsAtArrangedObjectIndexes(const QList<int>& rows) {
    store::ManagedObject* batch = contentOwner();
    if (!batch) return;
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
    return contentOwner() && source && source != tableView();
}

bool BatchScriptArrayController::acceptDrop(const QMimeData* data, int) {
    auto* scriptsList = qobject_cast<ScriptsTableView*>(movedRowsSource(data));
    const std::optional<QList<int>> rows = movedRowsOf(data);
    if (!scriptsList || !rows || rows->isEmpty()) return false;
    model::Script* script = scriptsList->dataSource().scriptForTableIndex(rows->first());
    return script && addMember(*script);
}

bool BatchScriptArrayController::addMember(model::Script& script) {
    store::ManagedObject* batch = contentOwner();
    if (!batch || script.entityName() != QStringLiteral("RunScript") ||
        arrangedObjects().contains(&script))
        return false;
    batch->addToMany(u"scripts", &script);
    context().processPendingChanges();
    reload();
    return true;
}

} // namespace vorn::editor
