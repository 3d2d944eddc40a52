#pragma once

#include "core/util/Result.h"

#include <QStringList>

#include <functional>

class QObject;

namespace vorn::app {

// The answer of a program run as root through pkexec: its exit status, or an error when the
// prompt was dismissed (ECANCELED) or refused (EACCES) or pkexec couldn't be started.
using AdministratorAnswer = std::function<void(Result<int>)>;

// Starts the program as root through pkexec (the outside-program runner's, so tests stand in
// for it) and returns at once: the event loop goes on while the administrator answers the
// prompt, and the answer comes on it once pkexec has exited, never once `context` is gone (the
// run is then ended with it).
void runAsAdministratorAsync(const QString& executable, const QStringList& arguments,
                             QObject* context, AdministratorAnswer answer);

// Why a program run that way didn't run, in words for the user: the error's own, and when no
// authentication agent could ask for the password, the command that runs it from a terminal.
QString administratorRefusalText(const Error& error, const QString& executable,
                                 const QStringList& arguments);

// Runs the install tree's engine as root that way and waits for it to exit with the event loop
// running, so the windows stay drawn while the administrator answers the prompt. Answers the
// engine's exit status; an error when the prompt was dismissed or refused or the engine
// couldn't be started.
Result<int> runEngineAsRootAwaitingExit(const QStringList& arguments);

} // namespace vorn::app
