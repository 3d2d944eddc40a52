#pragma once

#include "app/panes/Pane.h"

namespace vorn::app {

// The settings of the selected script, above the log.
class SettingsPane : public Pane {
public:
    // Shows the settings of the script the shell now has selected.
    virtual void updateSettingsForNewSelection() = 0;
};

} // namespace vorn::app
