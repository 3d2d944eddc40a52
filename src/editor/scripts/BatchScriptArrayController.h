#pragma once

#include "editor/base/DNDArrayController.h"

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class BatchScript;
class Script;
}

namespace vorn::editor {

// The member scripts of a batch script, in their own "order" (their place in the scripts list).
// They are not reordered here: a run script dragged in from the scripts list joins the batch,
// and a removed member only leaves it. Each row shows the member's name beside the icon of its
// place in the run queue, and its status ("Idle", "Queued", what it does while it runs,
// "Preview ready").
class BatchScriptArrayController : public DNDArrayController {
    Q_OBJECT
public:
    static constexpr int kNameColumn = 0;
    static constexpr int kStatusColumn = 1;

    explicit BatchScriptArrayController(app::AppShell& shell, QObject* parent = nullptr);

    void setBatchScript(model::BatchScript* batch);
    // Makes the run script a member; false for a batch script, a member already, or no batch.
    bool addMember(model::Script& script);
    // The run queue moved on: the statuses are read again.
    void queueStatusChanged();
    QVariant data(const QModelIndex& index, int role) const override;
    // Unlinks the members on the rows from the batch; no script is deleted or renumbered.
    void removeObjectsAtArrangedObjectIndexes(const QList<int>& rows) override;

    Qt::DropActions supportedDropActions() const override;

private:
    app::AppShell& shell_;

protected:
    bool validateDrop(const QMimeData* data, int target) const override;
    bool acceptDrop(const QMimeData* data, int target) override;
};

} // namespace vorn::editor
