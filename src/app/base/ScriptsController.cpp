/*
 * Keeps the sorted list of scripts read from the store and the selected ones among them. Both ways
 * of changing the selection drop scripts the list lacks, so it stays a subset of the list. The
 * lists are updated before a signal goes out, so a slot reads the new state.
 */
#include "app/base/ScriptsController.h"

#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "core/util/Log.h"

#include <algorithm>

namespace vorn::app {

ScriptsController::ScriptsController(store::ObjectContext& context, QObject* parent)
    : QObject(parent), context_(context) {}

void ScriptsController::fetch() {
    auto found = context_.fetch(QStringLiteral("Script"));
    if (!found) {
        logMessage(QStringLiteral("The scripts can't be read: %1").arg(found.error().toString()));
        // A failed read leaves the old list and selection in place, and no signal is sent.
        return;
    }
    QList<model::Script*> scripts;
    for (store::ManagedObject* object : *found)
        if (auto* script = dynamic_cast<model::Script*>(object); script && !script->isDeleted())
            scripts << script;
    sort(scripts);
    arranged_ = scripts;
    QList<model::Script*> kept;
    for (model::Script* script : std::as_const(selected_))
        if (arranged_.contains(script)) kept << script;
    // Dropping scripts can only shorten the selection, so comparing sizes is enough.
    const bool selectionLost = kept.size() != selected_.size();
    selected_ = kept;
    emit contentChanged();
    if (selectionLost) emit selectionChanged();
}

void ScriptsController::rearrangeObjects() {
    sort(arranged_);
    emit contentChanged();
}

void ScriptsController::setSelectedObjects(const QList<model::Script*>& scripts) {
    QList<model::Script*> chosen;
    // The caller's order is kept, as selection() returns the first: B, A, B becomes B, A.
    for (model::Script* script : scripts)
        if (arranged_.contains(script) && !chosen.contains(script)) chosen << script;
    if (chosen == selected_) return;
    selected_ = chosen;
    emit selectionChanged();
}

void ScriptsController::sort(QList<model::Script*>& scripts) const {
    // Stable, so scripts with equal orders keep their places.
    std::stable_sort(scripts.begin(), scripts.end(),
                     [](const model::Script* a, const model::Script* b) {
                         return a->order() < b->order();
                     });
}

} // namespace vorn::app
