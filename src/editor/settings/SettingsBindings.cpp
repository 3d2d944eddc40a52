/*
 * Ties check boxes to settings keys in both directions: a click writes the key, and setSettings
 * reads the keys back into the boxes. Boxes are collected once, in the constructor, so one added
 * to the layout later stays unbound.
 */
#include "editor/settings/SettingsBindings.h"

#include "core/store/ManagedObject.h"

#include <QCheckBox>

namespace vorn::editor {

namespace {
constexpr const char* kKeyProperty = "settingsKey";
}

SettingsBindings::SettingsBindings(QWidget& layoutRoot) {
    for (QCheckBox* box : layoutRoot.findChildren<QCheckBox*>()) {
        if (!box->property(kKeyProperty).isValid()) continue;
        boxes_ << box;
        QObject::connect(box, &QAbstractButton::clicked, box, [this, box](bool checked) {
            if (!settings_) return;
            settings_->setValue(box->property(kKeyProperty).toString(), checked);
            // Boxes bound to the same key show the change.
            setSettings(settings_);
        });
    }
}

void SettingsBindings::setSettings(store::ManagedObject* settings) {
    settings_ = settings;
    // Calling setChecked doesn't emit clicked, so this refresh writes nothing back.
    for (const QPointer<QAbstractButton>& box : boxes_) {
        if (!box) continue;
        box->setEnabled(settings != nullptr);
        box->setChecked(settings &&
                        settings->value(box->property(kKeyProperty).toString()).toBool());
    }
}

} // namespace vorn::editor
