#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QButtonGroup;
class QToolButton;

namespace Ui {
class MonthlyRuleSheet;
}

namespace vorn::store {
class ManagedObject;
}

namespace vorn::editor {

// The sheet of a monthly rule: every how many months, and either days of the month or
// occurrences of a weekday ("the last Friday"), at a time of day. Its menus' items carry the
// mask bits the rule reads.
class MonthlyRuleSheet : public QDialog {
    Q_OBJECT
public:
    explicit MonthlyRuleSheet(QWidget* parent = nullptr);
    ~MonthlyRuleSheet() override;

    void showRule(const store::ManagedObject& rule);
    void writeRule(store::ManagedObject& rule) const;

    // Mode 0: days of the month; 1: a weekday of a week of the month.
    int mode() const;
    void setMode(int mode);
    QToolButton* dayCell(int day) const { return dayCells_.value(day - 1); }
    Ui::MonthlyRuleSheet& ui() const { return *ui_; }

    // OK refuses (with a beep) while the stride is not at least 1.
    void accept() override;

private:
    void setMonthlyModeUI();

    std::unique_ptr<Ui::MonthlyRuleSheet> ui_;
    QButtonGroup* modeGroup_;
    QList<QToolButton*> dayCells_; // days 1 to 31
};

} // namespace vorn::editor
