/*
 * Puts up to two questions about the daemon and reports only a clear no. checkHelperRunning starts
 * systemctl in the background, and a non-zero exit ends the matter with notRunning. A zero exit, a
 * killed process or one that can't start passes the question on to askStatusOwner, which asks the
 * bus.
 */
#include "logs/summary/HelperRunningCheck.h"

#include "app/daemon/DaemonInstallation.h"
#include "app/daemon/VorndController.h"
#include "core/ipc/DaemonConnection.h"
#include "core/util/Log.h"
#include "core/util/ToolRunner.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace vorn::logs {

namespace {

// A systemctl that hangs says nothing.
constexpr int kSystemctlPatienceMs = 10'000;

void askStatusOwner(QObject* context, std::function<void()> notRunning) {
    ipc::vorndStatusService(app::VorndController::kStatusTimeoutMs)
        .isPresentAsync(context, [notRunning = std::move(notRunning)](ipc::Reply<bool> owned) {
            // A reply that failed isn't ok, so it stays silent; only a good reply saying nobody
            // owns the name counts.
            if (owned.ok() && !owned.value()) notRunning();
        });
}

} // namespace

void checkHelperRunning(QObject* context, std::function<void()> notRunning) {
    auto* systemctl = new QProcess(context);
    systemctl->setProgram(ToolRunner::programPath(QStringLiteral("systemctl")));
    systemctl->setArguments({QStringLiteral("is-active"), app::kDaemonUnitName});
    systemctl->setProcessChannelMode(QProcess::MergedChannels);
    systemctl->setStandardInputFile(QProcess::nullDevice());
    auto* patience = new QTimer(systemctl);
    patience->setSingleShot(true);
    // Killing makes the process finish with CrashExit, so a hang goes on to the bus question
    // instead of counting as a non-zero exit.
    QObject::connect(patience, &QTimer::timeout, systemctl, [systemctl] { systemctl->kill(); });
    QObject::connect(systemctl, &QProcess::finished, context,
                     [systemctl, context, notRunning](int exitCode, QProcess::ExitStatus status) {
                         systemctl->deleteLater();
                         // "is-active" exits with 0 only for an active unit.
                         if (status == QProcess::NormalExit && exitCode != 0) {
                             notRunning();
                             return;
                         }
                         askStatusOwner(context, notRunning);
                     });
    QObject::connect(systemctl, &QProcess::errorOccurred, context,
                     [systemctl, context, notRunning](QProcess::ProcessError error) {
                         // A kill also arrives here, as Crashed, and finished follows it. After
                         // FailedToStart finished never comes, so this branch has to clean up and
                         // go on itself.
                         if (error != QProcess::FailedToStart) return;
                         logMessage(QStringLiteral("Couldn't ask systemctl about the helper: %1")
                                        .arg(systemctl->errorString()));
                         systemctl->deleteLater();
                         askStatusOwner(context, notRunning);
                     });
    patience->start(kSystemctlPatienceMs);
    systemctl->start();
}

} // namespace vorn::logs
