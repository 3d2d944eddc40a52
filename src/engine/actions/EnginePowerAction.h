#pragma once

#include "core/model/ActionKinds.h"

#include <cstdint>

namespace vorn::engine {

// Shut down and sleep wait until the engine's work is done: a run only records the kind, and the
// engine carries out the last one recorded when it exits.
class EnginePowerAction : public model::PowerAction {
public:
    void act() override;

    // The kind recorded last in this process; kNone when none was.
    static std::uint8_t postponedPowerAction();
    // Carries out the recorded kind, once, as the engine exits.
    static void executePostponedPowerAction();
    // Forgets the recorded kind (for tests, which act more than once in one process).
    static void clearPostponedPowerAction();
};

} // namespace vorn::engine
