#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

namespace vorn::test {

// The test peer program (tests/core/helpers/IpcTestPeer.cpp) as a second process on the test's
// buses. Waiting spins this thread's event loop, so the test process keeps serving D-Bus calls.
class PeerProcess {
public:
    // runAs: setpriv options to start it as another user; systemBus: another bus address to use
    // as its system bus.
    explicit PeerProcess(const QStringList& arguments, const QStringList& runAs = {},
                         const QString& systemBus = {});
    ~PeerProcess();

    // For serving modes: true once the peer printed "ready".
    bool waitUntilReady();
    // For one-shot modes: the exit status, or -1 when it didn't end.
    int waitForExit();
    void kill();

    QString standardOutput() const { return output_; }
    QString standardError() const { return error_; }

private:
    void collect();

    std::unique_ptr<QProcess> process_;
    QString output_;
    QString error_;
};

// Spins the event loop until the condition holds; false when it never did.
bool spinUntil(const std::function<bool()>& condition, int limitMs = 20000);

} // namespace vorn::test
