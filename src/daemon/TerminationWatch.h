#pragma once

#include "core/util/Result.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vorn::daemon {

// Turns SIGTERM, by which the service manager stops the daemon, into a call on the main thread's
// event loop, so that the daemon can end its services in order instead of dying in the middle
// of a step. The handler only wakes the loop; everything else runs in the loop. One at a time.
class TerminationWatch : public QObject {
public:
    static Result<std::unique_ptr<TerminationWatch>> start(std::function<void()> onTerminate);
    // Gives SIGTERM its default action back.
    ~TerminationWatch() override;

private:
    TerminationWatch(int eventFd, std::function<void()> onTerminate);

    int eventFd_;
    std::function<void()> onTerminate_;
    QSocketNotifier* notifier_;
};

} // namespace vorn::daemon
