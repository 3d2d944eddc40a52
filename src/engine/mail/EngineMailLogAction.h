#pragma once

#include "core/model/MailLogAction.h"

namespace vorn::engine {

// Mails the run's summary and live log to the action's address, waiting a limited time.
class EngineMailLogAction : public model::MailLogAction {
public:
    void actWithScript(model::Script& script) override;
};

} // namespace vorn::engine
