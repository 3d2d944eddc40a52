#pragma once

#include "app/panes/InspectorPane.h"
#include "app/panes/LogPane.h"
#include "app/panes/PaneFactories.h"
#include "app/panes/SchedulePane.h"
#include "app/panes/ScriptsPane.h"
#include "app/panes/SettingsPane.h"
#include "app/panes/SummaryPane.h"

#include <QPointer>

class QLabel;
class QListWidget;

namespace vorn::app {

// What stands in the main window for a pane the program was built without: its name, greyed,
// and the calls taken without effect.
class PlaceholderPane {
public:
    explicit PlaceholderPane(const QString& name);
    ~PlaceholderPane();
    QWidget* placeholderWidget() const;

private:
    QPointer<QLabel> label_;
};

// The scripts by name under "Summary" and "Schedule"; choosing a row selects the script or
// switches the pane.
class PlaceholderScriptsPane : public ScriptsPane {
public:
    explicit PlaceholderScriptsPane(AppShell& shell);
    ~PlaceholderScriptsPane() override;
    QWidget* widget() override;
    void reloadData() override;
    int rowForRunScript(const model::Script& script) const override;
    int numberOfRows() const override;
    void selectRow(int row) override;
    void redisplay() override;

private:
    void rowChosen();
    AppShell& shell_;
    QPointer<QListWidget> list_;
    bool reloading_ = false;
};

class PlaceholderSettingsPane : public SettingsPane, PlaceholderPane {
public:
    PlaceholderSettingsPane();
    QWidget* widget() override { return placeholderWidget(); }
    void updateSettingsForNewSelection() override {}
};

class PlaceholderSchedulePane : public SchedulePane, PlaceholderPane {
public:
    PlaceholderSchedulePane();
    QWidget* widget() override { return placeholderWidget(); }
    void reloadData() override {}
};

class PlaceholderSummaryPane : public SummaryPane, PlaceholderPane {
public:
    PlaceholderSummaryPane();
    QWidget* widget() override { return placeholderWidget(); }
    void populateItems() override {}
    void addItem(int, const QString&, const QString&) override {}
    void removeUpdateHelperWarning() override {}
};

class PlaceholderInspectorPane : public InspectorPane, PlaceholderPane {
public:
    PlaceholderInspectorPane();
    QWidget* widget() override { return placeholderWidget(); }
    void showNothing() override {}
    void setLogPane(LogPane*) override {}
};

// Keeps the filter the user chose last, so that quitting writes it back unchanged.
class PlaceholderLogPane : public LogPane, PlaceholderPane {
public:
    PlaceholderLogPane();
    QWidget* widget() override { return placeholderWidget(); }
    void reloadData() override {}
    void reloadDataWithNoValidation() override {}
    void reloadOutline() override {}
    void propagateFiltering() override {}
    void deselectAll() override {}
    void setInspector(InspectorPane*) override {}
    void enablePreviewModeForScript(model::Script&,
                                    std::shared_ptr<const ipc::EngineClient>) override {}
    void disablePreviewModeForScript(model::Script&) override {}
    void runStarted(const QString&) override {}
    void runCompleted(const QString&) override {}
    LogFilterState filterState() const override { return filter_; }
    void searchStringChanged(const QString&) override {}
    void filteringChanged(bool, bool, bool) override {}
    void actionChanged(int) override {}
    void showSuccessChanged() override {}
    void showDoNothingsChanged() override {}
    void expandSelection() override {}
    bool validateFilterItem(FilterItem) const override { return false; }

private:
    LogFilterState filter_;
};

// The pane the factory makes, or the placeholder when there is no factory or it makes none.
template <typename P, typename Placeholder, typename... Args>
std::unique_ptr<P> makePane(const PaneFactory<P>& factory, AppShell& shell, Args&&... args) {
    std::unique_ptr<P> pane = factory ? factory(shell) : nullptr;
    if (!pane) pane = std::make_unique<Placeholder>(std::forward<Args>(args)...);
    return pane;
}

} // namespace vorn::app
