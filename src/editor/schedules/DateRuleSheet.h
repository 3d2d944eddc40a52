#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class DateRuleSheet;
}

namespace vorn::store {
class ManagedObject;
}

namespace vorn::editor {

// The sheet of a one-time rule: the date and time of its run, to the minute.
class DateRuleSheet : public QDialog {
    Q_OBJECT
public:
    explicit DateRuleSheet(QWidget* parent = nullptr);
    ~DateRuleSheet() override;

    void showRule(const store::ManagedObject& rule);
    // The picker's date with its seconds dropped: the rule runs on a whole minute.
    void writeRule(store::ManagedObject& rule) const;
    Ui::DateRuleSheet& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::DateRuleSheet> ui_;
};

} // namespace vorn::editor
