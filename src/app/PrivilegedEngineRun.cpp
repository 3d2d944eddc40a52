/*
 * Starts pkexec with the engine's path as its first argument and waits in a nested event loop
 * until the process finishes or fails to start. Other events are delivered during the wait, so the
 * caller can be re-entered.
 */
#include "app/PrivilegedEngineRun.h"

#include "core/auth/RunAsRoot.h"
#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"

#include <QEventLoop>
#include <QProcess>

namespace vorn::app {

Result<int> runEngineAsRootAwaitingExit(const QStringList& arguments) {
    const QString engine = paths::engineExecutable();
    const QString pkexec = ToolRunner::programPath(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return Error::vorn(1, QStringLiteral("4F4EB0DD-4BFF-4A08-9FBB-4849B4914C47"),
                           QStringLiteral("The program \"pkexec\" was not found"));

    QProcess process;
    process.setProgram(pkexec);
    process.setArguments(QStringList{engine} + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    // Either signal sets this. Quitting a loop that isn't running yet has no effect, so the flag
    // decides whether to enter it at all.
    bool ended = false;
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // A process that fails to start never emits finished, so without this the loop would not end.
    // A crash is followed by finished and is left to the other handler.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        ended = true;
        loop.quit();
    });
    process.start();
    if (!ended) loop.exec();

    if (process.error() == QProcess::FailedToStart)
        return Error::vorn(2, QStringLiteral("A4896540-E50C-4812-B7C4-7454D22964E3"),
                           QStringLiteral("The program \"%1\" could not be started: %2")
                               .arg(pkexec, process.errorString()));
    ToolResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardError = process.readAllStandardError();
    return auth::administratorRunOutcome(engine, result);
}

} // namespace vorn::app
