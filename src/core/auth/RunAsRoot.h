#pragma once

#include "core/util/Result.h"
#include "core/util/ToolRunner.h"

#include <QString>
#include <QStringList>

namespace vorn::auth {

// Runs a program as root after an administrator's consent (pkexec, through ToolRunner, so tests
// can stand in for it) and waits for it. Answers the program's exit status; an error when the
// prompt was dismissed (ECANCELED), consent was refused (EACCES) or the program couldn't run.
Result<int> runAsAdministrator(const QString& executable, const QStringList& arguments);

// The error pkexec's refusal is when no authentication agent runs in the session to ask for the
// password (a desktop without one, a remote login): no prompt was ever shown, and only a
// terminal can ask.
bool isNoAuthenticationAgent(const Error& error);

// What a finished pkexec tells of the program it ran: the program's exit status, or the same
// errors as runAsAdministrator. For callers that start pkexec themselves and wait with their
// event loop running.
Result<int> administratorRunOutcome(const QString& executable, const ToolResult& result);

// The engine's maintenance options ("--setUserHasAuth", "--installVornd", ...) run this way.
Result<int> runEngineAsRootWithArguments(const QStringList& arguments);

} // namespace vorn::auth
