/*
 * Ties five action entities, by their names in the model, to the engine's own subclasses.
 * engineModel() calls this while it builds the model, so the classes are set before runMode opens
 * the store with it.
 */
#include "engine/actions/EngineActionClasses.h"

#include "engine/actions/EngineOpenFileAction.h"
#include "engine/actions/EnginePlaySoundAction.h"
#include "engine/actions/EnginePowerAction.h"
#include "engine/actions/EngineQuitSomeAppAction.h"
#include "engine/mail/EngineMailLogAction.h"

namespace vorn::engine {

void setEngineActionClasses(store::Model& model) {
    model.setClass<EngineOpenFileAction>(QStringLiteral("OpenFileAction"));
    model.setClass<EnginePlaySoundAction>(QStringLiteral("PlaySoundAction"));
    model.setClass<EnginePowerAction>(QStringLiteral("PowerAction"));
    model.setClass<EngineQuitSomeAppAction>(QStringLiteral("QuitSomeAppAction"));
    model.setClass<EngineMailLogAction>(QStringLiteral("MailLogAction"));
}

} // namespace vorn::engine
