/*
 * Owns a ProScheduleController, hands it out as the pane's widget and forwards reloads to it.
 */
#include "editor/schedules/SchedulePaneView.h"

#include "editor/schedules/ProScheduleController.h"

namespace vorn::editor {

SchedulePaneView::SchedulePaneView(app::AppShell& shell)
    : controller_(new ProScheduleController(shell)) {}

SchedulePaneView::~SchedulePaneView() {
    // If a Qt parent has already destroyed the controller, the QPointer is null and this does
    // nothing.
    delete controller_.data();
}

ProScheduleController& SchedulePaneView::controller() const {
    return *controller_;
}

QWidget* SchedulePaneView::widget() {
    return controller_;
}

void SchedulePaneView::reloadData() {
    controller_->reloadData();
}

} // namespace vorn::editor
