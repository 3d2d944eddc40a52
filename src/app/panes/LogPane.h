#pragma once

#include "app/base/LogFilterState.h"
#include "app/panes/Pane.h"

#include <QString>

#include <memory>

namespace vorn::ipc {
class EngineClient;
}

namespace vorn::model {
class Script;
}

namespace vorn::app {

class InspectorPane;

// The run logs and the ready preview of the selected script, below the settings.
class LogPane : public Pane {
public:
    // Reads the run list again; reloadData also marks runs whose engine died as crashed.
    virtual void reloadData() = 0;
    virtual void reloadDataWithNoValidation() = 0;
    // Draws the rows again (a preview being prepared grows).
    virtual void reloadOutline() = 0;
    // Hands the filter to the rows and to the engine of a shown preview.
    virtual void propagateFiltering() = 0;
    virtual void deselectAll() = 0;
    virtual void setInspector(InspectorPane* inspector) = 0;

    // A preview became ready (engine: the queue's engine of the script) or ended.
    virtual void enablePreviewModeForScript(model::Script& script,
                                            std::shared_ptr<const ipc::EngineClient> engine) = 0;
    virtual void disablePreviewModeForScript(model::Script& script) = 0;
    // A run, by its uuid, started or completed in any process.
    virtual void runStarted(const QString& runUuid) = 0;
    virtual void runCompleted(const QString& runUuid) = 0;

    virtual LogFilterState filterState() const = 0;

    // The toolbar's filter items.
    virtual void searchStringChanged(const QString& text) = 0;
    virtual void filteringChanged(bool showSuccess, bool showWarning, bool showError) = 0;
    // An entry of the action menu chosen, by its index in the menu.
    virtual void actionChanged(int entry) = 0;
    virtual void showSuccessChanged() = 0;
    virtual void showDoNothingsChanged() = 0;
    virtual void expandSelection() = 0;
    enum class FilterItem { Search, Filter, Action, ShowSuccess, ShowDoNothing, FullyExpand };
    // Whether the item is enabled.
    virtual bool validateFilterItem(FilterItem item) const = 0;
    // The label of a switch that says its state (Show Success, Show Do-Nothing); empty for the
    // other items.
    virtual QString filterItemLabel(FilterItem item) const {
        (void)item;
        return {};
    }
};

} // namespace vorn::app
