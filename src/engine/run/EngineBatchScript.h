#pragma once

#include "core/model/BatchScript.h"
#include "engine/run/EngineScript.h"

namespace vorn::engine {

// The engine's class for "BatchScript": its members are previewed and run by the batch's own
// sequencing, inside one run record of its own.
class EngineBatchScript : public EngineScript<model::BatchScript> {
protected:
    QString runLogEntityName() const override { return QStringLiteral("BatchRunLog"); }
    bool doPreparePreview() override { return model::BatchScript::doPreparePreview(); }
    bool doRun() override { return model::BatchScript::doRun(); }
    void cancelSelf() override { control_.cancel(); }
};

} // namespace vorn::engine
