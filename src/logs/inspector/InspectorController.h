#pragma once

#include "app/panes/InspectorPane.h"
#include "logs/outline/LogInspector.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace vorn::ipc {
struct PreviewChildSummary;
}

namespace vorn::widgets {
class OverlayScrollView;
}

namespace vorn::logs {

class AttributedLinesView;
class InspectorSubItem;
class InspectorTablesDataSource;
class LogTreeItem;
class PreviewMode;

// The inspector: the side panel that shows what the log selects. A preview item shows one
// attributes panel per root, the action pop-up and the reason the engine gave for the action; the
// preview's top row its overall statistics; a run its status, start, end and elapsed time; a logged
// item its status, reason and one panel per event; a run-level event its panel; several preview
// items one action pop-up for them all. What the engine knows (attributes, paths, statistics) is
// asked without waiting and fills in as it comes. Main thread.
class InspectorController : public QObject, public app::InspectorPane, public LogInspector {
    Q_OBJECT
public:
    // scriptStatus: where a script stands in the run queue (app::QueueStatus), by its uuid.
    explicit InspectorController(std::function<int(const QString&)> scriptStatus,
                                 QObject* parent = nullptr);
    ~InspectorController() override;

    // app::InspectorPane
    QWidget* widget() override;
    void showNothing() override { reset(); }
    void setLogPane(app::LogPane* log) override;
    // The preview side of the log, whose menus the action pop-up takes and which applies the
    // choices made in it. The log pane's, when set through setLogPane. The pop-up of a single
    // item follows the choices the engine takes for it, wherever they were made.
    void setPreviewMode(PreviewMode* mode);

    // LogInspector
    void reset() override;
    void inspectMultipleItems(const QList<LogTreeItem*>& rows) override;
    void inspectPreviewItem(const LogTreeItem& row, bool asTopLevel) override;
    void inspectLog(const LogTreeItem& row, const QList<Event*>& events) override;
    void inspectTopLevelEvent(const LogTreeItem& row) override;
    void inspectNothing() override { reset(); }

    // Applies the pop-up's entry with that tag (previewMenuTag) to the item inspected, or to
    // every inspected item that has a menu, in their order.
    void setAction(int tag);
    // Shows in the file manager the item the panel describes, on the panel's root.
    void revealSubItem(InspectorSubItem* panel);

    // What is shown, for those who look (the tests).
    const std::vector<QPointer<InspectorSubItem>>& subItems() const { return subItems_; }
    QString headerText() const;
    QString secondHeaderText() const;
    // "Reason: ..." of the preview item inspected; empty when none is shown.
    QString reasonText() const;
    bool showsStatistics() const;
    bool headerShown() const;
    bool actionPopUpShown() const;
    QMenu& actionMenu() const { return *actionMenu_; }
    // The tag of the entry the pop-up shows as chosen; 0 for "Multiple Values".
    int selectedActionTag() const { return selectedTag_; }
    bool multipleValuesShown() const { return multipleValues_; }
    InspectorTablesDataSource& tables() const { return *tables_; }
    // Whether the panel says "No item selected".
    bool showsNothingSelected() const { return nothingSelected_; }
    // How many engine answers have gone into the panels so far.
    std::uint64_t answersTaken() const { return answers_; }

signals:
    // An answer from an engine went into the panels or the header.
    void answerTaken();

private:
    void buildView();
    void clearPanels();
    InspectorSubItem* addPanel(InspectorSubItem* panel);
    void setIcon(const QPixmap& image);
    void showActionPopUp(int selectedTag);
    // Shows the pop-up of the one row inspected again, as its menu now reads.
    void refreshActionPopUp();
    // The pop-up shared by the rows of a multiple selection, as their menus now read.
    void showMultipleItemsPopUp(const QList<LogTreeItem*>& withMenu);
    // Gives the panels of the preview item inspected, or the pop-up of a multiple selection,
    // the roots' labels as they now read.
    void relabelRootPanels();
    void noteAnswer();
    // Says why the engine planned the item's action.
    void showReason(const ipc::PreviewChildSummary& summary);
    void setNothingSelected(bool nothing);

    std::function<int(const QString&)> scriptStatus_;
    QPointer<PreviewMode> previewMode_;
    QMetaObject::Connection choiceTaken_;
    QPointer<QWidget> view_;
    QWidget* header_ = nullptr;
    QLabel* icon_ = nullptr;
    AttributedLinesView* itemName_ = nullptr;
    QLabel* itemName2_ = nullptr;
    QToolButton* itemAction_ = nullptr;
    QLabel* itemReason_ = nullptr;
    std::unique_ptr<QMenu> actionMenu_;
    QStackedWidget* mainTab_ = nullptr;
    widgets::OverlayScrollView* scroll_ = nullptr;
    QWidget* subItemsView_ = nullptr;
    QVBoxLayout* subItemsLayout_ = nullptr;
    QTableView* actionsTable_ = nullptr;
    QTableView* volumesTable_ = nullptr;
    std::unique_ptr<InspectorTablesDataSource> tables_;
    std::vector<QPointer<InspectorSubItem>> subItems_;

    // The row inspected, or the rows of a multiple selection that have a menu.
    std::weak_ptr<LogTreeItem> displayItem_;
    std::vector<std::weak_ptr<LogTreeItem>> menuRows_;
    bool multipleSelection_ = false;
    // The panels are those of a preview item's roots, in the roots' order.
    bool rootPanels_ = false;
    bool nothingSelected_ = true;
    bool multipleValues_ = false;
    int selectedTag_ = 0;
    // Each inspection starts a generation; answers about an older one are dropped.
    std::uint64_t generation_ = 0;
    std::uint64_t answers_ = 0;
};

} // namespace vorn::logs
