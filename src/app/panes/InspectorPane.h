#pragma once

#include "app/panes/Pane.h"

namespace vorn::app {

class LogPane;

// The details of what the log selects, in the side panel the shell opens and closes.
class InspectorPane : public Pane {
public:
    // Shows nothing (the shell switches to a pane without a log).
    virtual void showNothing() = 0;
    // The log whose selection the inspector shows.
    virtual void setLogPane(LogPane* log) = 0;
    // The side panel was opened or closed.
    virtual void panelShown(bool shown) { (void)shown; }
};

} // namespace vorn::app
