#pragma once

#include "core/model/RunScript.h"
#include "engine/run/EngineScript.h"
#include "engine/server/DaemonAnnouncements.h"

namespace vorn::engine {

// The engine's class for "RunScript".
class EngineRunScript : public EngineScript<model::RunScript> {
public:
    void cancel() override { control_.cancel(); }
    bool rootsStillExist() override { return true; }
    quint64 bytesTotal() const override { return bytesTotal_; }

protected:
    QString runLogEntityName() const override { return QStringLiteral("RunLog"); }
    // Scanning and carrying out items are added by the scanner and the item runner; a script
    // without them previews and runs nothing.
    bool doPreparePreview() override { return true; }
    bool doRun() override { return true; }
    // Whatever the end, the daemon merges this run's monitor data back.
    void beforeEndRun(int /*endStatus*/) override { announceEngineFinished(); }

private:
    quint64 bytesTotal_ = 0;
};

} // namespace vorn::engine
