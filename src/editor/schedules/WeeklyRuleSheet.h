#pragma once

#include <QDialog>
#include <QList>
#include <QTime>

#include <memory>

namespace Ui {
class WeeklyRuleSheet;
}

namespace vorn::model {
class ProWeeklySchedule;
}

namespace vorn::store {
class ObjectContext;
}

namespace vorn::widgets {
class SegmentedControl;
}

namespace vorn::editor {

using widgets::SegmentedControl;

// The sheet of a weekly rule with times: its days (Sunday first, as the rule numbers them) and
// its list of times, kept sorted and free of repeats.
class WeeklyRuleSheet : public QDialog {
    Q_OBJECT
public:
    explicit WeeklyRuleSheet(QWidget* parent = nullptr);
    ~WeeklyRuleSheet() override;

    void showRule(const model::ProWeeklySchedule& rule);
    // Writes the days and the listed times into the rule: its old times go.
    void writeRule(model::ProWeeklySchedule& rule, store::ObjectContext& context) const;

    // Adds the picker's time in its place; nothing when it is listed.
    void addWeeklyTime();
    // Whether the rule as shown would run: a day and a time at least. OK is enabled only then.
    bool ruleRuns() const;
    void accept() override;
    const QList<QTime>& times() const { return times_; }

    SegmentedControl& daysControl() const { return *days_; }
    Ui::WeeklyRuleSheet& ui() const { return *ui_; }

private:
    void showTimes();
    void removeSelectedTimes();
    void updateOkButton();

    std::unique_ptr<Ui::WeeklyRuleSheet> ui_;
    SegmentedControl* days_;
    QList<QTime> times_;
};

} // namespace vorn::editor
