#pragma once

#include "core/util/Result.h"

#include <QStringList>

namespace vorn::app {

// Runs the install tree's engine as root through pkexec (the outside-program runner's, so tests
// stand in for it) and waits for it to exit with the event loop running, so the windows stay
// drawn while the administrator answers the prompt. Answers the engine's exit status; an error
// when the prompt was dismissed or refused or the engine couldn't be started.
Result<int> runEngineAsRootAwaitingExit(const QStringList& arguments);

} // namespace vorn::app
