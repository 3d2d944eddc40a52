#include "app/runs/PrivilegedEngineRun.h"

#include "core/auth/RunAsRoot.h"
#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>

#include <memory>
#include <optional>

namespace vorn::app {

void runAsAdministratorAsync(const QString& executable, const QStringList& arguments,
                             QObject* context, AdministratorAnswer answer) {
    const QString pkexec = ToolRunner::programPath(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        Error missing = Error::vorn(1, QStringLiteral("4F4EB0DD-4BFF-4A08-9FBB-4849B4914C47"),
                                    QStringLiteral("The program \"pkexec\" was not found"));
        QMetaObject::invokeMethod(
            context, [answer, missing] { answer(missing); }, Qt::QueuedConnection);
        return;
    }

    auto* process = new QProcess(context);
    process->setProgram(pkexec);
    process->setArguments(QStringList{executable} + arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, context, [process, executable, answer] {
        process->deleteLater();
        ToolResult result;
        result.crashed = process->exitStatus() == QProcess::CrashExit;
        result.exitCode = process->exitCode();
        result.standardError = process->readAllStandardError();
        answer(auth::administratorRunOutcome(executable, result));
    });
    QObject::connect(
        process, &QProcess::errorOccurred, context,
        [process, pkexec, answer](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            process->deleteLater();
            answer(Error::vorn(2, QStringLiteral("A4896540-E50C-4812-B7C4-7454D22964E3"),
                               QStringLiteral("The program \"%1\" could not be started: %2")
                                   .arg(pkexec, process->errorString())));
        });
    process->start();
}

Result<int> runEngineAsRootAwaitingExit(const QStringList& arguments) {
    QEventLoop loop;
    std::optional<Result<int>> outcome;
    runAsAdministratorAsync(paths::engineExecutable(), arguments, &loop, [&](Result<int> ran) {
        outcome = std::move(ran);
        loop.quit();
    });
    if (!outcome) loop.exec();
    return std::move(*outcome);
}

} // namespace vorn::app
