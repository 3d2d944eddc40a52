#pragma once

#include "app/panes/LogPane.h"
#include "logs/reader/LogFilter.h"
#include "logs/tree/LogOutlineView.h"
#include "widgets/OverlayScrollView.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class AbstractRunLog;
}

namespace vorn::logs {

class LogTreeItem;
class LogTreeModel;
class LogTreeNode;
class PreviewMode;

// The log pane: the run logs of the selected script, newest first, each unfolding into what its
// run-log file records, below the preview row while the script has a ready preview. It holds
// the log's filter, keeps the inspector in step with the selection, marks runs whose engine is
// gone as crashed, and finds runs started elsewhere every ten seconds. Main thread.
class LogDataSource : public QObject, public app::LogPane {
    Q_OBJECT
public:
    static constexpr int kBackgroundCheckIntervalMs = 10000;

    explicit LogDataSource(app::AppShell& shell, QObject* parent = nullptr);
    ~LogDataSource() override;

    QWidget* widget() override;
    void reloadData() override;
    void reloadDataWithNoValidation() override;
    void reloadOutline() override;
    void propagateFiltering() override;
    void deselectAll() override;
    void setInspector(app::InspectorPane* inspector) override;
    void enablePreviewModeForScript(model::Script& script,
                                    std::shared_ptr<const ipc::EngineClient> engine) override;
    void disablePreviewModeForScript(model::Script& script) override;
    void runStarted(const QString& runUuid) override;
    void runCompleted(const QString& runUuid) override;
    app::LogFilterState filterState() const override { return filter_; }
    void searchStringChanged(const QString& text) override;
    void filteringChanged(bool showSuccess, bool showWarning, bool showError) override;
    void actionChanged(int entry) override;
    void showSuccessChanged() override;
    void showDoNothingsChanged() override;
    void expandSelection() override;
    bool validateFilterItem(FilterItem item) const override;
    QString filterItemLabel(FilterItem item) const override;

    LogOutlineView& outlineView() const { return *view_; }
    LogTreeModel& treeModel() const { return *model_; }
    // The preview side: the preview row, the scripts previewed and the action menus.
    PreviewMode& previewMode() const { return *previewMode_; }
    widgets::OverlayScrollView& scrollView() const { return *scrollView_; }
    const LogFilter& filter() const { return filter_; }
    // The action menu's entries for the actions Nothing to Error, checked by the mask.
    QList<bool> actionChecks() const;
    // Whether the selected script has a ready preview.
    bool inPreviewMode() const;
    // Opens the inspector's panel.
    void showInspector();
    // The ten-second check for runs started elsewhere (the daemon's): the list is read again
    // when the script's runs changed or one of the shown runs is in progress.
    void findNewBackgroundRuns();
    // Deletes the selected runs and batch runs with their files, but none under way; in
    // preview mode it only beeps.
    void deleteSelectedRuns();
    // How many columns the cell of that column covers: 2 for the name of an item or event,
    // which hides the counts cell (0), else 1.
    int spanForColumn(const QModelIndex& index) const;
    // The rows selected, in the view's order.
    QList<LogTreeItem*> selectedRows() const;

private:
    void reloadWithValidation(bool validate);
    // The shown runs: the rows are made again when the list changed, else only brought up to
    // date; the selection and the unfolded rows stay where their data is still shown.
    void showRuns(const QList<LogTreeNode*>& runs);
    // The script's runs once the records the engine pruned are gone from the context.
    QList<model::AbstractRunLog*> refreshedRuns(model::Script& script);
    void selectNodes(const QSet<LogTreeNode*>& nodes);
    QSet<LogTreeNode*> selectedNodes() const;
    QSet<LogTreeNode*> expandedNodes(const QModelIndex& parent = {}) const;
    void expandNodes(const QSet<LogTreeNode*>& nodes, const QModelIndex& parent = {});
    void updateOverlay();
    void selectionDidChange();
    void applyFilter();
    // Expands a run once it is read whole.
    void deferredExpand(LogTreeNode* node, int delayMs);

    app::AppShell& shell_;
    LogFilter filter_;
    std::unique_ptr<LogTreeModel> model_;
    QPointer<widgets::OverlayScrollView> scrollView_;
    QPointer<LogOutlineView> view_;
    app::InspectorPane* inspector_ = nullptr;
    QList<LogTreeNode*> shownRuns_;
    std::unique_ptr<PreviewMode> previewMode_;
    QTimer updateTimer_;
};

} // namespace vorn::logs
