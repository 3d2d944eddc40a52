#pragma once

#include "core/model/BatchScript.h"
#include "engine/run/EngineScript.h"

namespace vorn::engine {

// The engine's class for "BatchScript": its members are previewed and run by the batch's own
// sequencing, inside one run record of its own.
class EngineBatchScript : public EngineScript<model::BatchScript> {
public:
    // Previews every member, first to last; each member's run record joins the batch's record.
    bool doPreparePreview() override;
    // Runs the members whose previews are ready, last to first; the others end with their own
    // status.
    bool doRun() override;

    bool rootsStillExist() override;
    quint64 bytesTotal() const override;
    // The members' trees. A member without a tree of its own (a batch inside a batch) leaves
    // the batch with none to show.
    QList<Item*> previewRoots() override;
    void setFilterWithString(const QString& filter, quint16 flags) override;

protected:
    QString runLogEntityName() const override { return QStringLiteral("BatchRunLog"); }
    void cancelSelf() override { control_.cancel(); }
};

} // namespace vorn::engine
