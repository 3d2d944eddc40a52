#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class UpdatesPrefsPane;
}

namespace vorn::app {

class AppShell;

// The Updates pane: whether the application looks for a new version at launch
// ("checkForUpdates") and sends its anonymous profile with the check ("sendSystemProfile"), the
// address of the feed it looks at (the "SUFeedURL" default, kept when the field is left or
// Return is pressed), and a button that checks at once. Without a usable address the pane says
// so and the button is off: no check is pretended.
class UpdatesPrefsPane : public QWidget {
    Q_OBJECT
public:
    UpdatesPrefsPane(AppShell& shell, std::function<void()> checkForUpdatesNow,
                     QWidget* parent = nullptr);
    ~UpdatesPrefsPane() override;

    // Sets the boxes from the preferences (without a preferences object they stay as they are)
    // and the address from the defaults.
    void loadPreferences();

private:
    void saveFeedAddress();
    void showFeedAddressState();

    AppShell& shell_;
    std::unique_ptr<Ui::UpdatesPrefsPane> ui_;
};

} // namespace vorn::app
