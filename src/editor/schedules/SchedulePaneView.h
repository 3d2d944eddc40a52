#pragma once

#include "app/panes/SchedulePane.h"

#include <QPointer>

namespace vorn::app {
class AppShell;
}

namespace vorn::editor {

class ProScheduleController;

// The schedule pane of the main window: the Pro edition's schedule editor.
class SchedulePaneView : public app::SchedulePane {
public:
    explicit SchedulePaneView(app::AppShell& shell);
    ~SchedulePaneView() override;

    QWidget* widget() override;
    void reloadData() override;
    ProScheduleController& controller() const;

private:
    QPointer<ProScheduleController> controller_;
};

} // namespace vorn::editor
