#pragma once

#include <QList>

namespace vorn::logs {

class Event;
class LogTreeItem;

// What the log tells the inspector as its selection changes. The inspector pane that shows the
// log's selection adopts it besides app::InspectorPane.
class LogInspector {
public:
    virtual ~LogInspector() = default;

    // Nothing is selected, or the row stands for nothing.
    virtual void reset() = 0;
    // More than one row is selected (in the view's order).
    virtual void inspectMultipleItems(const QList<LogTreeItem*>& rows) = 0;
    // A preview row; the top one (no menu) stands for the whole preview.
    virtual void inspectPreviewItem(const LogTreeItem& row, bool asTopLevel) = 0;
    // A run or an item of one, with the row's events.
    virtual void inspectLog(const LogTreeItem& row, const QList<Event*>& events) = 0;
    // An event of the run itself.
    virtual void inspectTopLevelEvent(const LogTreeItem& row) = 0;
    // A row the inspector has nothing to show for (a batch run).
    virtual void inspectNothing() = 0;
};

} // namespace vorn::logs
