/*
 * Runs a program as root by handing it to pkexec in a child process, and passes the outcome to a
 * callback: pkexec missing, not startable, or exited. The blocking call is built on the
 * asynchronous one and spins a local event loop until the answer arrives. When the failure is a
 * missing authentication agent, the refusal text offers an equivalent sudo command to paste into a
 * terminal.
 */
#include "app/runs/PrivilegedEngineRun.h"

#include "core/auth/RunAsRoot.h"
#include "core/util/LocalizedString.h"
#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace vorn::app {

namespace {
// Quoted for a POSIX shell where it needs to be.
QString shellWord(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./=:+@%,-]+$"));
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    // A single quote can't stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. An empty word fails the pattern
    // above and comes out as ''.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

QString administratorRefusalText(const Error& error, const QString& executable,
                                 const QStringList& arguments) {
    if (!auth::isNoAuthenticationAgent(error)) return error.description();
    QStringList command{QStringLiteral("sudo"), shellWord(executable)};
    for (const QString& argument : arguments)
        command << shellWord(argument);
    return localizedObjectFormat("No authentication agent is running to ask for the "
                                 "administrator's password, so no prompt could be shown. Run "
                                 "this in a terminal instead:\n\n%@",
                                 {command.join(QLatin1Char(' '))});
}

void runAsAdministratorAsync(const QString& executable, const QStringList& arguments,
                             QObject* context, AdministratorAnswer answer) {
    const QString pkexec = ToolRunner::programPath(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        Error missing = Error::vorn(1, QStringLiteral("4F4EB0DD-4BFF-4A08-9FBB-4849B4914C47"),
                                    QStringLiteral("The program \"pkexec\" was not found"));
        // Queued, so that the caller has returned before its answer runs, as it would expect of an
        // asynchronous call.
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
        // Deleted later because this handler runs inside the process's own signal.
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
            // Other errors, a crash among them, leave the answer to finished; only a failed start
            // gets no finished signal. Answering here for the others would answer twice.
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
    // If the answer came before this point, its quit() had no running loop to end, and exec()
    // would then wait with nothing left to stop it.
    if (!outcome) loop.exec();
    return std::move(*outcome);
}

} // namespace vorn::app
