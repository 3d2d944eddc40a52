#pragma once

#include <QList>
#include <QWidget>

class QGroupBox;
class QTableView;

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class WeeklySchedule;
}

namespace vorn::store {
struct ChangeSet;
}

namespace vorn::widgets {
class SegmentedControl;
}

namespace vorn::editor {

class RunOnMountController;
class SchedulerTableModel;
using widgets::SegmentedControl;

// The weekly schedules of every script, one row each, and the days and whole hours of the
// selected ones, edited with three rows of segments: the days of the week and the hours before
// and after noon. With several rows selected the segments show what all of them share, and a
// click writes the whole row of segments to each of them.
class ScheduleController : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleController(app::AppShell& shell, QWidget* parent = nullptr);
    ~ScheduleController() override;

    // Reads the schedules from the store again.
    void reloadData();

    // Whether the days run from Sunday; else from Monday. Starts with the user's locale.
    bool weekStartsWithSunday() const { return sundayStart_; }
    void setWeekStartsWithSunday(bool sundayStart);

    // The schedules in table order, and the selected ones in that order.
    QList<model::WeeklySchedule*> sortedSchedules() const;
    QList<model::WeeklySchedule*> selectedSchedules() const;

    QTableView& tableView() const { return *table_; }
    SchedulerTableModel& tableModel() const { return *model_; }
    SegmentedControl& daysControl() const { return *days_; }
    SegmentedControl& amControl() const { return *am_; }
    SegmentedControl& pmControl() const { return *pm_; }
    QGroupBox& detailsBox() const { return *detailsBox_; }
    RunOnMountController& autorunControl() const { return *autorun_; }
    QTableView& autorunTable() const { return *autorunTable_; }

    // The segments show the schedule's bits; without reset a segment stays on only when it was
    // on and the schedule has its bit too.
    void setControlValuesForSchedule(const model::WeeklySchedule& schedule, bool reset);

private:
    void selectionChanged();
    void setTimeAction();
    void setDayValue();
    void contextChanged(const store::ChangeSet& changes);
    int dayBitOfSegment(int segment) const;

    app::AppShell& shell_;
    SchedulerTableModel* model_;
    RunOnMountController* autorun_;
    QTableView* table_;
    QGroupBox* detailsBox_;
    SegmentedControl* days_;
    SegmentedControl* am_;
    SegmentedControl* pm_;
    QTableView* autorunTable_;
    bool sundayStart_ = true;
};

} // namespace vorn::editor
