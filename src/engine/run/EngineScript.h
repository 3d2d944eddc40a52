#pragma once

#include "core/util/InternalError.h"
#include "engine/base/RunControlled.h"
#include "engine/run/RunControl.h"
#include "engine/run/RunSteps.h"

namespace vorn::engine {

// The engine's side of a script kind: the model's run operations carried out by the common
// run control, with the kind's own steps supplied by the derived class.
template <class Kind> class EngineScript : public Kind, public RunControlled, protected RunSteps {
public:
    RunControl& runControl() override { return control_; }

    bool preparePreviewWithInRun(bool inRun) override {
        return control_.preparePreviewWithInRun(inRun);
    }
    void run() override { control_.run(); }
    void endRunWithEndStatus(int status) override { control_.endRunWithEndStatus(status); }
    void fatalError() override { control_.fatalError(); }
    // A root's volume went away under the run: nothing more can be done safely.
    void volumeDisappeared(const Error&) override { control_.fatalError(); }
    // A kind without a preview filter of its own refuses one: the caller asked the wrong script.
    void setFilterWithString(const QString&, quint16) override {
        throw InternalErrorException("Can't set the filter on a generic script!");
    }

protected:
    RunControl control_{*this, *this};
};

} // namespace vorn::engine
