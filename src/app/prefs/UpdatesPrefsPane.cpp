/*
 * Edits update settings kept in two places: the two switches go to the shell's preferences object
 * as soon as they are clicked, the feed address to the user defaults when editing ends.
 * loadPreferences fills the widgets from both. showFeedAddressState follows each change of the
 * text, so the message and the check button reflect what is typed, not what is stored.
 */
#include "app/prefs/UpdatesPrefsPane.h"

#include "ui_UpdatesPrefsPane.h"

#include "app/base/AppDefaults.h"
#include "app/base/AppShell.h"
#include "app/updates/UpdateFeed.h"
#include "core/store/ManagedObject.h"
#include "core/util/LocalizedString.h"
#include "core/util/UserDefaults.h"

namespace vorn::app {

UpdatesPrefsPane::UpdatesPrefsPane(AppShell& shell, std::function<void()> checkForUpdatesNow,
                                   QWidget* parent)
    : QWidget(parent), shell_(shell), ui_(std::make_unique<Ui::UpdatesPrefsPane>()) {
    ui_->setupUi(this);
    const struct {
        QCheckBox* box;
        QStringView key;
    } switches[] = {{ui_->checkForUpdates, u"checkForUpdates"},
                    {ui_->sendSystemProfile, u"sendSystemProfile"}};
    // The lambda copies the key, a view of a string literal, so it stays valid after the local
    // array is gone. clicked isn't emitted by setChecked, so loading the boxes doesn't write their
    // values back.
    for (const auto& setting : switches)
        connect(setting.box, &QCheckBox::clicked, this, [this, key = setting.key](bool on) {
            if (store::ManagedObject* preferences = shell_.userPreferences())
                preferences->setValue(key, on);
        });
    connect(ui_->checkNow, &QPushButton::clicked, this,
            [check = std::move(checkForUpdatesNow)] { check(); });
    connect(ui_->feedAddress, &QLineEdit::textChanged, this,
            &UpdatesPrefsPane::showFeedAddressState);
    connect(ui_->feedAddress, &QLineEdit::editingFinished, this,
            &UpdatesPrefsPane::saveFeedAddress);
    showFeedAddressState();
}

UpdatesPrefsPane::~UpdatesPrefsPane() = default;

void UpdatesPrefsPane::loadPreferences() {
    ui_->feedAddress->setText(
        UserDefaults::standard().stringValue(defaultsKey::kFeedURL).trimmed());
    // setText emits textChanged only when the text differs, so the state is also worked out here
    // for an unchanged address.
    showFeedAddressState();
    const store::ManagedObject* preferences = shell_.userPreferences();
    if (!preferences) return;
    ui_->checkForUpdates->setChecked(preferences->value(u"checkForUpdates").toBool());
    ui_->sendSystemProfile->setChecked(preferences->value(u"sendSystemProfile").toBool());
}

void UpdatesPrefsPane::saveFeedAddress() {
    const QString address = ui_->feedAddress->text().trimmed();
    UserDefaults& defaults = UserDefaults::standard();
    // Leaving the field may end an edit that changed nothing; the defaults aren't written then.
    if (address == defaults.stringValue(defaultsKey::kFeedURL)) return;
    // Clearing the field removes the key instead of storing an empty string.
    if (address.isEmpty())
        defaults.removeValue(defaultsKey::kFeedURL);
    else
        defaults.setValue(defaultsKey::kFeedURL, address);
}

void UpdatesPrefsPane::showFeedAddressState() {
    const QString address = ui_->feedAddress->text().trimmed();
    const bool usable = feedAddressFromText(address).has_value();
    if (address.isEmpty())
        ui_->feedAddressState->setText(
            localizedString("No update address is set, so Vorn doesn't check for new versions."));
    else if (!usable)
        ui_->feedAddressState->setText(
            localizedString("Vorn can't check at this address: it takes an http or https address "
                            "of a server that can be reached."));
    else
        ui_->feedAddressState->setText(
            localizedString("Vorn looks for new versions at this address."));
    ui_->checkNow->setEnabled(usable);
}

} // namespace vorn::app
