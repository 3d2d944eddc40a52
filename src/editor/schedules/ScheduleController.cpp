/*
 * Shows the store's weekly schedules in a sortable table and edits the selected ones through
 * segments for days and hours. A selection, sort or model reset leads to selectionChanged(), which
 * puts the schedules' bits on the segments; a click leads to setDayValue() or setTimeAction(),
 * which read the segments back into a mask, write it to each selected schedule, stamp its settings
 * and refresh the table. The stored day bits do not depend on where the week starts: sundayStart_
 * maps segments to bits, so it must change together with the labels and the selection.
 */
#include "editor/schedules/ScheduleController.h"

#include "app/base/AppShell.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/model/WeeklySchedule.h"
#include "core/store/ChangeSet.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/schedules/RunOnMountController.h"
#include "editor/schedules/ScheduleModification.h"
#include "editor/schedules/ScheduleNames.h"
#include "editor/schedules/SchedulerTableModel.h"
#include "widgets/SegmentedControl.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

namespace vorn::editor {

namespace {

// A schedule reaches its script through its settings. When several scripts use the same settings
// the first one is taken; the result is null without a schedule, settings or users.
model::Script* scriptOfSchedule(const model::ScheduleRule* schedule) {
    const store::ManagedObject* settings = schedule ? schedule->toOne(u"parentSettings") : nullptr;
    if (!settings) return nullptr;
    const QList<store::ManagedObject*> users = settings->toMany(u"scriptUsers");
    return users.isEmpty() ? nullptr : dynamic_cast<model::Script*>(users.first());
}

// The next run a row shows: counted from the last run for a script that ran, else from now.
std::optional<QDateTime> weeklyNextRun(const SchedulerTableModel::Row& row,
                                       const std::optional<QDateTime>& lastRun) {
    if (!row.script || !row.schedule) return std::nullopt;
    if (lastRun) return row.script->nextScheduledRunAfter(lastRun);
    return row.schedule->nextRunFromDate(QDateTime::currentDateTime());
}

} // namespace

// The members are made in the order the class declares them, so detailsBox_ has to stay before the
// three segment controls that take it as their parent.
ScheduleController::ScheduleController(app::AppShell& shell, QWidget* parent)
    : QWidget(parent), shell_(shell), model_(new SchedulerTableModel(&weeklyNextRun, this)),
      autorun_(new RunOnMountController(this)), table_(new QTableView(this)),
      detailsBox_(new QGroupBox(localizedString("Details"), this)),
      days_(new SegmentedControl(7, detailsBox_)), am_(new SegmentedControl(12, detailsBox_)),
      pm_(new SegmentedControl(12, detailsBox_)), autorunTable_(new QTableView(this)) {
    showSchedulerTable(*table_, *model_);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A sort shows the selected schedules' values again.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ScheduleController::selectionChanged);
    // A view has no selection model before its model is set and gets a new one with another model,
    // so this connection needs the table's model set first and kept.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScheduleController::selectionChanged);
    // A reset clears the selection without a selectionChanged signal, so the segments would
    // otherwise keep showing schedules no longer selected.
    connect(model_, &QAbstractItemModel::modelReset, this, &ScheduleController::selectionChanged);

    showRunOnMountTable(*autorunTable_, *autorun_);
    connect(autorun_, &RunOnMountController::autorunChanged, model_, &SchedulerTableModel::refresh);

    const QLocale locale;
    // weekdayLabels() begins with Sunday, so the labels go in under that setting and the later
    // setWeekStartsWithSunday() call turns them if needed.
    sundayStart_ = true;
    days_->setLabels(weekdayLabels(locale));
    am_->setLabels(hourLabels(locale, 0));
    pm_->setLabels(hourLabels(locale, 12));
    connect(days_, &SegmentedControl::segmentClicked, this, &ScheduleController::setDayValue);
    connect(am_, &SegmentedControl::segmentClicked, this, &ScheduleController::setTimeAction);
    connect(pm_, &SegmentedControl::segmentClicked, this, &ScheduleController::setTimeAction);

    auto* details = new QVBoxLayout(detailsBox_);
    details->addWidget(new QLabel(localizedString("Days:"), detailsBox_));
    details->addWidget(days_);
    details->addWidget(new QLabel(hoursCaption(locale, 0), detailsBox_));
    details->addWidget(am_);
    details->addWidget(new QLabel(hoursCaption(locale, 12), detailsBox_));
    details->addWidget(pm_);
    auto* lower = new QHBoxLayout;
    lower->addWidget(detailsBox_, 3);
    lower->addWidget(autorunTable_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(lower);

    // Only Sunday is told apart: a locale whose week starts on Saturday gets Monday too.
    setWeekStartsWithSunday(locale.firstDayOfWeek() == Qt::Sunday);
    if (store::ObjectContext* context = shell_.managedObjectContext())
        connect(context, &store::ObjectContext::objectsDidChange, this,
                &ScheduleController::contextChanged);
    reloadData();
}

ScheduleController::~ScheduleController() = default;

void ScheduleController::reloadData() {
    QList<SchedulerTableModel::Row> rows;
    if (store::ObjectContext* context = shell_.managedObjectContext()) {
        // A failed fetch or a missing context leaves the rows empty, so the table is cleared and
        // keeps no old pointers.
        Result<QList<store::ManagedObject*>> schedules =
            context->fetch(QStringLiteral("WeeklySchedule"));
        if (schedules)
            for (store::ManagedObject* object : *schedules) {
                auto* schedule = dynamic_cast<model::WeeklySchedule*>(object);
                if (schedule && !schedule->isDeleted())
                    rows.append({scriptOfSchedule(schedule), schedule});
            }
    }
    model_->setRows(rows);
}

void ScheduleController::contextChanged(const store::ChangeSet& changes) {
    const auto touchesRows = [](const auto& objects) {
        for (const store::ManagedObject* object : objects)
            if (object->isKindOf(u"WeeklySchedule") || object->isKindOf(u"Script") ||
                object->isKindOf(u"Settings"))
                return true;
        return false;
    };
    // The rows hold plain pointers to schedules and scripts, so objects that come or go call for
    // new rows, while an edit changes only what the present rows show.
    if (touchesRows(changes.inserted) || touchesRows(changes.deleted))
        reloadData();
    else
        model_->refresh();
}

QList<model::WeeklySchedule*> ScheduleController::sortedSchedules() const {
    QList<model::WeeklySchedule*> schedules;
    // The cast relies on reloadData(), which puts nothing but weekly schedules into the rows.
    for (const SchedulerTableModel::Row& row : model_->sortedRows())
        schedules.append(static_cast<model::WeeklySchedule*>(row.schedule));
    return schedules;
}

QList<model::WeeklySchedule*> ScheduleController::selectedSchedules() const {
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection gives its rows in no promised order: picking row 4 and then row 1 must still
    // give 1, 4.
    std::sort(rows.begin(), rows.end());
    const QList<model::WeeklySchedule*> sorted = sortedSchedules();
    QList<model::WeeklySchedule*> selected;
    // A row past the end of the model's list is skipped.
    for (int row : rows)
        if (row < sorted.size()) selected.append(sorted[row]);
    return selected;
}

void ScheduleController::selectionChanged() {
    const QList<model::WeeklySchedule*> selected = selectedSchedules();
    const bool any = !selected.isEmpty();
    for (SegmentedControl* control : {days_, am_, pm_})
        control->setEnabled(any);
    // Clearing the segments keeps the bits of the earlier selection from staying visible on the
    // disabled controls.
    if (!any) {
        detailsBox_->setTitle(localizedString("Details"));
        autorun_->setScript(nullptr);
        for (SegmentedControl* control : {days_, am_, pm_})
            for (int i = 0; i < control->segmentCount(); ++i)
                control->setSelected(i, false);
        return;
    }
    QStringList names;
    for (const model::WeeklySchedule* schedule : selected) {
        const model::Script* script = scriptOfSchedule(schedule);
        // A schedule without a script adds an empty name, so the list keeps one entry for each
        // selected schedule.
        names.append(script ? script->name() : QString());
    }
    detailsBox_->setTitle(localizedObjectFormat("Details for %@", {joinedScheduleNames(names)}));
    // The run-on-mount table edits the roots of one script, so it is emptied when several
    // schedules are selected.
    autorun_->setScript(selected.size() == 1 ? scriptOfSchedule(selected.first()) : nullptr);
    // The first schedule sets the segments and the later ones can only turn some off: hours 1, 2,
    // 3 followed by 2, 3, 4 leave 2 and 3 on.
    for (int i = 0; i < selected.size(); ++i)
        setControlValuesForSchedule(*selected[i], i == 0);
}

int ScheduleController::dayBitOfSegment(int segment) const {
    // Bit 0 is Sunday. In a week from Monday segment 0 is bit 1, and segment 6 wraps round to (6 +
    // 1) % 7 = 0.
    return (segment + (sundayStart_ ? 0 : 1)) % 7;
}

void ScheduleController::setControlValuesForSchedule(const model::WeeklySchedule& schedule,
                                                     bool reset) {
    // The control's own state carries the result from one schedule to the next, so a series of
    // calls must begin with reset or what was shown before gets mixed in.
    const auto show = [reset](SegmentedControl& control, int segment, bool bit) {
        control.setSelected(segment, reset ? bit : control.isSelected(segment) && bit);
    };
    for (int i = 0; i < 7; ++i)
        show(*days_, i, schedule.dayAtIndex(dayBitOfSegment(i)));
    // The second control holds hours 12 to 23, so 15:00 is its segment 3.
    for (int i = 0; i < 12; ++i) {
        show(*am_, i, schedule.hourAtIndex(i));
        show(*pm_, i, schedule.hourAtIndex(12 + i));
    }
}

void ScheduleController::setTimeAction() {
    // Bit n stands for hour n. Segment 9 before noon and segment 1 after it give bits 9 and 13,
    // that is 512 + 8192 = 8704.
    quint32 hours = 0;
    for (int i = 0; i < 12; ++i) {
        if (am_->isSelected(i)) hours |= 1u << i;
        if (pm_->isSelected(i)) hours |= 1u << (12 + i);
    }
    // Hours that only some of the schedules had are shown as off, so this write clears them in
    // all. The list is a copy, so a table refreshed during the loop does not disturb it.
    for (model::WeeklySchedule* schedule : selectedSchedules()) {
        schedule->setValue(u"hours", hours);
        noteScheduleModified(schedule->toOneAs<model::Settings>(u"parentSettings"));
    }
    model_->refresh();
}

void ScheduleController::setDayValue() {
    quint32 days = 0;
    // The bit must come from the same mapping that showed it. In a week from Monday, segments 0
    // and 6 give bits 1 and 0, a mask of 3.
    for (int i = 0; i < 7; ++i)
        if (days_->isSelected(i)) days |= 1u << dayBitOfSegment(i);
    for (model::WeeklySchedule* schedule : selectedSchedules()) {
        schedule->setValue(u"days", days);
        noteScheduleModified(schedule->toOneAs<model::Settings>(u"parentSettings"));
    }
    model_->refresh();
}

void ScheduleController::setWeekStartsWithSunday(bool sundayStart) {
    // The turn below is relative to the present order, so doing it twice for the same setting
    // would put each label on the wrong day.
    if (sundayStart == sundayStart_) return;
    // The labels move with their days; the masks stay as they are.
    QStringList labels;
    for (int i = 0; i < 7; ++i)
        labels.append(days_->label(i));
    // All states are copied before any is written back, as writing in place would overwrite some
    // that have yet to move.
    QList<bool> selected;
    for (int i = 0; i < 7; ++i)
        selected.append(days_->isSelected(i));
    if (sundayStart) {
        // From Monday to Sunday start, the Sunday label at position 6 moves to 0 and the other six
        // shift up by one, their states with them.
        labels.prepend(labels.takeLast());
        selected.prepend(selected.takeLast());
    } else {
        // The other way round, Sunday leaves position 0 for the end and Monday becomes the first
        // segment.
        labels.append(labels.takeFirst());
        selected.append(selected.takeFirst());
    }
    days_->setLabels(labels);
    for (int i = 0; i < 7; ++i)
        days_->setSelected(i, selected[i]);
    // From here dayBitOfSegment() follows the new order, so the next click writes the same days
    // that were selected before the turn.
    sundayStart_ = sundayStart;
}

} // namespace vorn::editor
