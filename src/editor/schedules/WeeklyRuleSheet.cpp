/*
 * Edits a weekly rule on a copy: showRule() loads the days into the segmented control and the
 * times into times_, and writeRule() puts them back when the caller asks. The list widget is
 * rebuilt from times_ after each change, so row n of the list is always times_[n]. Each change of
 * days or times also re-evaluates whether OK is enabled.
 */
#include "editor/schedules/WeeklyRuleSheet.h"

#include "core/model/ProWeeklySchedule.h"
#include "core/store/ObjectContext.h"
#include "editor/schedules/ScheduleNames.h"
#include "editor/schedules/WeeklyTimeTransformer.h"
#include "ui_WeeklyRuleSheet.h"
#include "widgets/SegmentedControl.h"

#include <QLocale>
#include <QPushButton>

#include <algorithm>

namespace vorn::editor {

WeeklyRuleSheet::WeeklyRuleSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::WeeklyRuleSheet>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    days_ = new SegmentedControl(7, this);
    days_->setLabels(weekdayLabels(QLocale()));
    ui_->daysRow->addWidget(days_);
    ui_->timePicker->setDisplayFormat(minutesTimeFormat(QLocale()));
    connect(ui_->addTimeButton, &QPushButton::clicked, this, &WeeklyRuleSheet::addWeeklyTime);
    connect(ui_->removeTimeButton, &QPushButton::clicked, this,
            &WeeklyRuleSheet::removeSelectedTimes);
    // QDialog::accept is virtual, so this connection reaches the override below, which refuses an
    // incomplete rule.
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(days_, &SegmentedControl::segmentClicked, this, &WeeklyRuleSheet::updateOkButton);
    updateOkButton();
}

WeeklyRuleSheet::~WeeklyRuleSheet() = default;

void WeeklyRuleSheet::showRule(const model::ProWeeklySchedule& rule) {
    for (int day = 0; day < 7; ++day)
        days_->setSelected(day, rule.dayAtIndex(day));
    times_.clear();
    for (const store::ManagedObject* time : rule.toMany(u"times"))
        times_.append(QTime(time->value(u"hour").toInt(), time->value(u"minute").toInt()));
    // An hour or minute out of range, such as 25:00, makes a null QTime, which equals QTime() and
    // is dropped here.
    times_.removeAll(QTime());
    // std::unique removes just adjacent repeats, so the sort has to come first: 9:00, 8:00, 9:00
    // becomes 8:00, 9:00.
    std::sort(times_.begin(), times_.end());
    times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
    showTimes();
}

void WeeklyRuleSheet::writeRule(model::ProWeeklySchedule& rule,
                                store::ObjectContext& context) const {
    // Bit d stands for day d, with Sunday as bit 0: Sunday and Tuesday give 1 + 4 = 5.
    quint32 days = 0;
    for (int day = 0; day < 7; ++day)
        if (days_->isSelected(day)) days |= 1u << day;
    rule.setValue(u"days", days);
    // The old times are deleted, not only unlinked, so that none is left in the store.
    for (store::ManagedObject* time : rule.toMany(u"times"))
        context.deleteObject(time);
    for (const QTime& time : times_) {
        store::ManagedObject* stored = context.insert(QStringLiteral("ScheduleTime"));
        stored->setValue(u"hour", time.hour());
        stored->setValue(u"minute", time.minute());
        rule.addToMany(u"times", stored);
    }
}

void WeeklyRuleSheet::addWeeklyTime() {
    const QTime picked = ui_->timePicker->time();
    // Seconds are cut off so that the repeat check compares whole minutes: 8:30:45 counts as 8:30.
    const QTime time(picked.hour(), picked.minute());
    if (times_.contains(time)) return;
    // Inserting at the upper bound keeps the list sorted without sorting again: 9:00 goes between
    // 8:00 and 10:00.
    times_.insert(std::upper_bound(times_.begin(), times_.end(), time), time);
    showTimes();
}

void WeeklyRuleSheet::removeSelectedTimes() {
    QList<int> rows;
    for (const QModelIndex& index : ui_->timesList->selectionModel()->selectedRows())
        rows.append(index.row());
    // Sorting through reverse iterators puts the highest row first. Removing row 3 before row 1
    // leaves row 1 in place; the other way round, row 3 would have moved to 2.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        if (row < times_.size()) times_.removeAt(row);
    showTimes();
}

void WeeklyRuleSheet::showTimes() {
    ui_->timesList->clear();
    for (const QTime& time : std::as_const(times_))
        ui_->timesList->addItem(WeeklyTimeTransformer::transformedValue(time));
    updateOkButton();
}

bool WeeklyRuleSheet::ruleRuns() const {
    bool anyDay = false;
    for (int day = 0; day < days_->segmentCount(); ++day)
        anyDay = anyDay || days_->isSelected(day);
    return anyDay && !times_.isEmpty();
}

void WeeklyRuleSheet::updateOkButton() {
    if (QPushButton* ok = ui_->buttons->button(QDialogButtonBox::Ok)) ok->setEnabled(ruleRuns());
}

void WeeklyRuleSheet::accept() {
    // A rule without a day or a time would never run: the sheet stays until it has both.
    if (!ruleRuns()) return;
    QDialog::accept();
}

} // namespace vorn::editor
