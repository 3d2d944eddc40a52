#include "app/prefs/UpdatesPrefsPane.h"

#include "ui_UpdatesPrefsPane.h"

#include "app/base/AppShell.h"
#include "core/store/ManagedObject.h"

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
    for (const auto& setting : switches)
        connect(setting.box, &QCheckBox::clicked, this, [this, key = setting.key](bool on) {
            if (store::ManagedObject* preferences = shell_.userPreferences())
                preferences->setValue(key, on);
        });
    connect(ui_->checkNow, &QPushButton::clicked, this,
            [check = std::move(checkForUpdatesNow)] { check(); });
}

UpdatesPrefsPane::~UpdatesPrefsPane() = default;

void UpdatesPrefsPane::loadPreferences() {
    const store::ManagedObject* preferences = shell_.userPreferences();
    if (!preferences) return;
    ui_->checkForUpdates->setChecked(preferences->value(u"checkForUpdates").toBool());
    ui_->sendSystemProfile->setChecked(preferences->value(u"sendSystemProfile").toBool());
}

} // namespace vorn::app
