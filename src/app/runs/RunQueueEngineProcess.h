#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace vorn::app {

// An engine process the run queue started. It runs in a session of its own, so that it outlives
// the application (a QProcess would end it with the application), and is held by a pidfd that
// turns readable the moment it ends, even before it ever spoke on the bus. It is reaped then, so
// no run leaves a zombie behind. Destroying this never ends the process.
//
// Failures: kRunQueueSpawnFailed (the program couldn't be started), kRunQueueUnwatchable (no pidfd
// could be had for it; the process is killed and reaped at once), and from terminate() the POSIX
// error of the refused signal (EPERM from an engine running as root).
class RunQueueEngineProcess : public QObject {
    Q_OBJECT
public:
    // How a signal is sent to a process: kill() unless a test stands in for it.
    using SignalSender = std::function<int(pid_t pid, int signal)>;

    // Starts the program with the arguments and this process's environment.
    static Result<std::unique_ptr<RunQueueEngineProcess>> start(const QString& program,
                                                                const QStringList& arguments);
    ~RunQueueEngineProcess() override;

    pid_t pid() const { return pid_; }
    bool hasEnded() const { return ended_; }

    // Asks the process to end (SIGTERM); the ending itself is told by ended().
    Status terminate(const SignalSender& send) const;

signals:
    // Once, when the process has ended and been reaped.
    void ended(pid_t pid);

private:
    RunQueueEngineProcess(pid_t pid, UniqueFd pidfd);
    void reap();

    pid_t pid_;
    UniqueFd pidfd_;
    QSocketNotifier* notifier_;
    bool ended_ = false;
};

// Error codes of the run queue's engine processes (the system's own domain).
enum RunQueueEngineError {
    kRunQueueSpawnFailed = 14201, // the engine program couldn't be started
    kRunQueueUnwatchable = 14202, // no pidfd could be had for the started engine
};

} // namespace vorn::app
