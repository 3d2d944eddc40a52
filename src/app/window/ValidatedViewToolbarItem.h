#pragma once

#include "app/panes/LogPane.h"

#include <QWidgetAction>

namespace vorn::app {

// A toolbar item that is a control (the search field, the severity filter, the action
// pull-down) whose target, the log, decides whether it is enabled.
class ValidatedViewToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    // The item takes the control.
    ValidatedViewToolbarItem(const QString& identifier, LogPane::FilterItem kind, QWidget* control,
                             QObject* parent = nullptr);

    QString identifier() const { return objectName(); }
    LogPane::FilterItem kind() const { return kind_; }
    QWidget* control() const { return defaultWidget(); }

    // The log the control is wired to; none until the item is added to a toolbar.
    void setTarget(const LogPane* target) { target_ = target; }
    const LogPane* target() const { return target_; }

    // Enables the item and its control as the target says; without a target, always.
    void validate();

private:
    LogPane::FilterItem kind_;
    const LogPane* target_ = nullptr;
};

} // namespace vorn::app
