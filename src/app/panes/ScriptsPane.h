#pragma once

#include "app/panes/Pane.h"

namespace vorn::model {
class Script;
}

namespace vorn::app {

// The list of scripts beside the settings and the log. Its first two rows are "Summary" and
// "Schedule"; the scripts follow.
class ScriptsPane : public Pane {
public:
    static constexpr int kSummaryRow = 0;
    static constexpr int kScheduleRow = 1;

    // Reads the scripts again from the shell's scripts controller.
    virtual void reloadData() = 0;
    // The row of a run script; -1 when it isn't listed.
    virtual int rowForRunScript(const model::Script& script) const = 0;
    virtual int numberOfRows() const = 0;
    virtual void selectRow(int row) = 0;
    // Draws the rows again (a script's status changed).
    virtual void redisplay() = 0;
};

} // namespace vorn::app
