#pragma once

#include "editor/base/TableViewKeyNotification.h"

#include <QPointer>
#include <QWidget>

class QDialog;
class QPushButton;
class QTableView;
class QToolButton;

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class ScheduleRule;
class Script;
} // namespace vorn::model

namespace vorn::store {
class ManagedObject;
struct ChangeSet;
} // namespace vorn::store

namespace vorn::editor {

class DateRuleSheet;
class DelayRuleSheet;
class DeletingTableView;
class DescribedRowsController;
class MonthlyRuleSheet;
class RunOnMountController;
class SchedulerTableModel;
class WeeklyRuleSheet;

// The Pro edition's schedule pane: every script with its last and next run, and the schedule
// rules of the selected one (weekly with times, monthly, one-time, a delay after the last run),
// each added from a menu and edited in a sheet of its kind. Cancelling the sheet of a rule just
// added takes the rule away again.
class ProScheduleController : public QWidget, public TableViewKeyNotification {
    Q_OBJECT
public:
    explicit ProScheduleController(app::AppShell& shell, QWidget* parent = nullptr);
    ~ProScheduleController() override;

    // Lists the scripts again, then the selected script's rules.
    void reloadData();
    // The rules list, the run-on-mount table and the buttons follow the selected script.
    void tableViewSelectionDidChange();

    QList<model::Script*> sortedScripts() const;
    model::Script* selectedScript() const;
    // The selected script's rules in "order".
    QList<store::ManagedObject*> rules() const;
    store::ManagedObject* selectedRule() const;

    void addWeeklyScheduleRule() { addRule(QStringLiteral("ProWeeklySchedule")); }
    void addMonthlyScheduleRule() { addRule(QStringLiteral("MonthlySchedule")); }
    void addDateScheduleRule() { addRule(QStringLiteral("DateSchedule")); }
    void addDelayScheduleRule() { addRule(QStringLiteral("DelaySchedule")); }
    void editScheduleRule();
    void deleteScheduleRule();
    // Opens the sheet of the rule's kind on the window; nothing for another kind.
    void editRule(store::ManagedObject* rule);
    // The sheet now open; nullptr when none is.
    QDialog* openSheet() const;

    void keyDownInTableView(QTableView& table, QKeyEvent& event) override;

    QTableView& allScriptsTable() const { return *scriptsTable_; }
    SchedulerTableModel& scriptsModel() const { return *scriptsModel_; }
    DeletingTableView& rulesTable() const { return *rulesTable_; }
    QToolButton& addButton() const { return *addButton_; }
    QPushButton& editButton() const { return *editButton_; }
    QPushButton& deleteButton() const { return *deleteButton_; }
    RunOnMountController& autorunControl() const { return *autorun_; }
    WeeklyRuleSheet& weeklySheet() const { return *weeklySheet_; }
    MonthlyRuleSheet& monthlySheet() const { return *monthlySheet_; }
    DateRuleSheet& dateSheet() const { return *dateSheet_; }
    DelayRuleSheet& delaySheet() const { return *delaySheet_; }

private:
    void addRule(const QString& entity);
    void sheetDidEnd(int returnCode);
    void contextChanged(const store::ChangeSet& changes);
    void selectScript(model::Script* script);

    app::AppShell& shell_;
    SchedulerTableModel* scriptsModel_;
    DescribedRowsController* rulesController_;
    RunOnMountController* autorun_;
    QTableView* scriptsTable_;
    DeletingTableView* rulesTable_;
    QToolButton* addButton_;
    QPushButton* editButton_;
    QPushButton* deleteButton_;
    QTableView* autorunTable_;
    WeeklyRuleSheet* weeklySheet_;
    MonthlyRuleSheet* monthlySheet_;
    DateRuleSheet* dateSheet_;
    DelayRuleSheet* delaySheet_;
    QPointer<QDialog> openSheet_;
    store::ManagedObject* editedRule_ = nullptr; // owned by the context
    bool inNewRule_ = false;
    model::Script* scriptBeforeReset_ = nullptr; // owned by the context
};

} // namespace vorn::editor
