/*
 * Plays the daemon's status service in a helper process, which a test can freeze, wake and end
 * without halting itself. The constructor blocks until the helper reports ready or ten seconds
 * pass, so isReady() has to be checked first.
 */
#pragma once

#include "core/ipc/BusNames.h"
#include "support/ProcessSignal.h"

#include <QProcess>

#include <csignal>

namespace vorn::test {

// The daemon's status service, answered by a process of its own that the test can stop.
class StandInStatusService {
public:
    StandInStatusService() {
        process_.setProgram(qEnvironmentVariable("VORN_BUILD_DIR") +
                            QStringLiteral("/tests/vorn_test_standin_service"));
        process_.setArguments({ipc::kVorndStatusService, ipc::kVorndStatusPath});
        process_.start();
        ready_ = process_.waitForReadyRead(10000) && process_.readLine().trimmed() == "ready";
    }
    ~StandInStatusService() {
        resume();
        process_.kill();
        process_.waitForFinished();
    }
    bool isReady() const { return ready_; }
    pid_t pid() const { return pid_t(process_.processId()); }
    void stop() { signalProcess(pid(), SIGSTOP); }
    void resume() { signalProcess(pid(), SIGCONT); }
    void end() {
        // A stopped process doesn't act on SIGTERM until it is continued, so without this the wait
        // would run out.
        resume();
        process_.terminate();
        process_.waitForFinished();
    }

private:
    QProcess process_;
    bool ready_ = false;
};

} // namespace vorn::test
