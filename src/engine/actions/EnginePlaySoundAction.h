#pragma once

#include "core/model/ActionKinds.h"

namespace vorn::engine {

// Plays a sound of the system's sound themes in the user's session and waits until it has
// played.
class EnginePlaySoundAction : public model::PlaySoundAction {
public:
    void actWithScript(model::Script& script) override;
};

} // namespace vorn::engine
