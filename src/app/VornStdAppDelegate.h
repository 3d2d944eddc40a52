#pragma once

#include "app/VornAppDelegate.h"

#include <QPointer>

namespace vorn {
class UserDefaults;
}

namespace vorn::app {

class MainWindow;
class ScriptQueue;
class ScriptsController;

// The delegate with the main window: it registers the application's default settings, wires
// the panes together, carries out the script commands and decides whether the application may
// quit.
class VornStdAppDelegate : public VornAppDelegate {
    Q_OBJECT
public:
    explicit VornStdAppDelegate(ApplicationParts parts, QObject* parent = nullptr);
    ~VornStdAppDelegate() override;

    enum class TerminateReply { Now, Cancel };
    // Refuses while a script is queued or running; otherwise writes the interface's defaults
    // and saves, offering to quit anyway when the save fails.
    TerminateReply applicationShouldTerminate();

    // The run queue; nothing is ever queued until one is set.
    void setRunQueue(ScriptQueue* queue);
    ScriptQueue& runQueue() const override;

    MainWindow* mainWindow() const;
    ScriptsController& scripts() const override;
    // The first selected script of the list.
    model::Script* currentScript() const override;

    void showPrefsWindow() override;
    model::Script* duplicateScript(model::Script& script) override;
    void reloadScriptsTable() override;
    void reloadSchedulePane() override;
    void showScriptsPane() override;
    void showSummaryPane() override;
    void showSchedulerPane() override;
    void showInspectorPane() override;

    void showMainWindow();

protected:
    QWidget* loadMainWindow() override;
    // The state of the main window kept for the next launch.
    virtual void writeInterfaceDefaults(UserDefaults& defaults);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<ScriptQueue> idleQueue_;
    ScriptQueue* runQueue_ = nullptr;
    std::unique_ptr<ScriptsController> scripts_;
    QPointer<MainWindow> mainWindow_;
};

} // namespace vorn::app
