/*
 * Shows whether the helper is installed and passes install, remove and wake requests to its
 * controller. The controller is obtained only when the pane is first shown; until then the pane
 * reads as not installed and its controls are disabled. From then on a timer asks for refreshes,
 * and the controller's signals lead back to showState, which redraws everything from the
 * controller's state.
 */
#include "app/prefs/HelperPrefsPane.h"

#include "ui_HelperPrefsPane.h"

#include "app/daemon/VorndController.h"
#include "core/util/LocalizedString.h"

namespace vorn::app {

HelperPrefsPane::HelperPrefsPane(std::function<VorndController&()> daemon, QWidget* parent)
    : QWidget(parent), makeDaemon_(std::move(daemon)),
      ui_(std::make_unique<Ui::HelperPrefsPane>()) {
    ui_->setupUi(this);
    statusTimer_.setInterval(kStatusPollMs);
    connect(ui_->installVornd, &QPushButton::clicked, this, &HelperPrefsPane::firstButtonClicked);
    connect(ui_->reinstallVornd, &QPushButton::clicked, this, [this] {
        if (daemon_) daemon_->installVornd();
    });
    // clicked reports only the user's own clicks, so showState can set the box without sending the
    // value back to the controller.
    connect(ui_->wakeOnSchedule, &QCheckBox::clicked, this, [this](bool wake) {
        if (daemon_) daemon_->setWakeOnSchedule(wake);
    });
    showState();
}

HelperPrefsPane::~HelperPrefsPane() = default;

void HelperPrefsPane::paneShown() {
    // Runs once, as a second pass would double every connection.
    if (!daemon_) {
        daemon_ = &makeDaemon_();
        connect(daemon_, &VorndController::stateChanged, this, &HelperPrefsPane::showState);
        connect(daemon_, &VorndController::changeStarted, this, &HelperPrefsPane::showState);
        connect(daemon_, &VorndController::changeFinished, this, &HelperPrefsPane::showState);
        connect(&statusTimer_, &QTimer::timeout, daemon_, &VorndController::refresh);
        statusTimer_.start();
    }
    // Shows what the controller knows already; whatever the refresh changes arrives later through
    // stateChanged.
    showState();
    daemon_->refresh();
}

void HelperPrefsPane::showState() {
    const bool installed = daemon_ && daemon_->state().installed;
    // One prompt at a time: the buttons wait while an install or a removal is under way.
    const bool idle = daemon_ && !daemon_->isChanging();
    if (installed) {
        ui_->vorndStatus->setText(daemon_->vorndStatus());
        ui_->vorndVersion->setText(daemon_->vorndVersion());
        ui_->installVornd->setText(localizedString("Remove"));
        ui_->installVornd->setToolTip(localizedString("Removes the Vorn helper application."));
        ui_->wakeOnSchedule->setChecked(daemon_->wakeOnSchedule());
    } else {
        ui_->vorndStatus->setText(localizedString("Not installed"));
        ui_->vorndVersion->setText(localizedString("n/a"));
        ui_->installVornd->setText(localizedString("Install"));
        ui_->installVornd->setToolTip(localizedString("Installs the Vorn helper application."));
        ui_->wakeOnSchedule->setChecked(false);
    }
    // Before the controller exists both flags are false, so all three controls are disabled.
    // During a change the wake box stays usable if the helper is installed.
    ui_->installVornd->setEnabled(idle);
    ui_->reinstallVornd->setEnabled(idle && installed);
    ui_->wakeOnSchedule->setEnabled(installed);
}

// One button serves both ways. The state at the click decides, not the label, which may be as old
// as the last showState.
void HelperPrefsPane::firstButtonClicked() {
    if (!daemon_) return;
    if (daemon_->state().installed)
        daemon_->removeVornd();
    else
        daemon_->installVornd();
}

} // namespace vorn::app
