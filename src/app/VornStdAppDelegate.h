#pragma once

#include "app/VornAppDelegate.h"

namespace vorn {
class UserDefaults;
}

namespace vorn::app {

class RunQueueControl;

// The delegate with the main window: it registers the application's default settings and
// decides whether the application may quit.
class VornStdAppDelegate : public VornAppDelegate {
    Q_OBJECT
public:
    explicit VornStdAppDelegate(ApplicationParts parts, QObject* parent = nullptr);
    ~VornStdAppDelegate() override;

    enum class TerminateReply { Now, Cancel };
    // Refuses while a script is queued or running; otherwise writes the interface's defaults
    // and saves, offering to quit anyway when the save fails.
    TerminateReply applicationShouldTerminate();

    // The run queue quitting asks; nothing is busy until one is set.
    void setRunQueue(RunQueueControl* queue);
    RunQueueControl& runQueue() const;

protected:
    QWidget* loadMainWindow() override;
    // The state of the main window kept for the next launch.
    virtual void writeInterfaceDefaults(UserDefaults& defaults);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<RunQueueControl> idleQueue_;
    RunQueueControl* runQueue_ = nullptr;
};

} // namespace vorn::app
