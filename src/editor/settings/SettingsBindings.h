#pragma once

#include <QList>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace vorn::store {
class ManagedObject;
}

namespace vorn::editor {

// The check boxes of a layout that carry a "settingsKey" property show and set that boolean key
// of a script's settings. Without settings they are off and disabled.
class SettingsBindings {
public:
    explicit SettingsBindings(QWidget& layoutRoot);

    void setSettings(store::ManagedObject* settings);

private:
    QList<QPointer<QAbstractButton>> boxes_;
    store::ManagedObject* settings_ = nullptr;
};

} // namespace vorn::editor
