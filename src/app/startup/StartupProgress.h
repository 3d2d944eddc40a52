#pragma once

#include <QProgressDialog>

#include <functional>

namespace vorn::app {

// The dialog that says what a launch is busy with before the main window shows. What it waits
// for can't be stopped half way, so it can't be closed or cancelled.
class StartupProgressDialog : public QProgressDialog {
public:
    explicit StartupProgressDialog(const QString& title);
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Runs `work` on a thread of its own and turns the event loop until it has ended, so the
// application keeps answering (and drawing its dialogs) meanwhile.
void runOffThread(const std::function<void()>& work);

} // namespace vorn::app
