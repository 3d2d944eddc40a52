#pragma once

#include "editor/base/DNDArrayController.h"

namespace vorn::model {
class BatchScript;
class Script;
}

namespace vorn::editor {

// The member scripts of a batch script, in their own "order" (their place in the scripts list).
// They are not reordered here: a run script dragged in from the scripts list joins the batch,
// and a removed member only leaves it.
class BatchScriptArrayController : public DNDArrayController {
    Q_OBJECT
public:
    explicit BatchScriptArrayController(store::ObjectContext& context, QObject* parent = nullptr);

    void setBatchScript(model::BatchScript* batch);
    // Makes the run script a member; false for a batch script, a member already, or no batch.
    bool addMember(model::Script& script);
    // Unlinks the members on the rows from the batch; no script is deleted or renumbered.
    void removeObjectsAtArrangedObjectIndexes(const QList<int>& rows) override;

    Qt::DropActions supportedDropActions() const override;

protected:
    bool validateDrop(const QMimeData* data, int target) const override;
    bool acceptDrop(const QMimeData* data, int target) override;
};

} // namespace vorn::editor
