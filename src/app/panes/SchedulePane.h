#pragma once

#include "app/panes/Pane.h"

namespace vorn::app {

// The "Schedule" tab: the schedules of every script.
class SchedulePane : public Pane {
public:
    // Reads the schedules again.
    virtual void reloadData() = 0;
};

} // namespace vorn::app
