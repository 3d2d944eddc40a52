#pragma once

#include "app/panes/Pane.h"

#include <QString>

namespace vorn::app {

// The "Summary" tab: notices about the daemon, updates and the runs that ended lately.
class SummaryPane : public Pane {
public:
    // Fills the list at start.
    virtual void populateItems() = 0;
    // A notice at the end of the list: its severity, title and text (which may hold links).
    virtual void addItem(int severity, const QString& title, const QString& text) = 0;
    // Drops the notice that the daemon needs installing or updating.
    virtual void removeUpdateHelperWarning() = 0;
    // The authorization to run scripts as root was applied again: its notice goes once it holds.
    virtual void appDidRepairAuth() {}
};

} // namespace vorn::app
