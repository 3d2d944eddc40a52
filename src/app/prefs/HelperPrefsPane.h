#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class HelperPrefsPane;
}

namespace vorn::app {

class VorndController;

// The Helper pane: the daemon's state and version, the buttons that install, remove and
// reinstall it, and its wake-before-scheduled-runs switch. From its first showing on it asks
// the daemon for its state twice a second, never waiting for the answer.
class HelperPrefsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatusPollMs = 500;

    // The daemon's controller is made when the pane is first shown.
    explicit HelperPrefsPane(std::function<VorndController&()> daemon, QWidget* parent = nullptr);
    ~HelperPrefsPane() override;

    // Starts the poll the first time; every showing asks the daemon at once.
    void paneShown();

private:
    void showState();
    void firstButtonClicked();

    std::function<VorndController&()> makeDaemon_;
    VorndController* daemon_ = nullptr;
    std::unique_ptr<Ui::HelperPrefsPane> ui_;
    QTimer statusTimer_;
};

} // namespace vorn::app
