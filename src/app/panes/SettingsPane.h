#pragma once

#include "app/panes/Pane.h"

namespace vorn::app {

// The settings of the selected script, above the log.
class SettingsPane : public Pane {
public:
    // Shows the settings of the script the shell now has selected.
    virtual void updateSettingsForNewSelection() = 0;
    // Asks the daemon to forget what it recorded under the shown script's roots, after a change
    // that makes the record useless (a rule switched on or off, say).
    virtual void resetStillpassData() {}
    // The run queue moved on: what the pane shows of scripts' places in it is read again.
    virtual void queueStatusChanged() {}
};

} // namespace vorn::app
