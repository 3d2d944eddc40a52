#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class DelayRuleSheet;
}

namespace vorn::store {
class ManagedObject;
}

namespace vorn::editor {

// The sheet of a delay rule: how long after the last finished run the next one comes. The unit
// menu's items carry the rule's unit codes.
class DelayRuleSheet : public QDialog {
    Q_OBJECT
public:
    explicit DelayRuleSheet(QWidget* parent = nullptr);
    ~DelayRuleSheet() override;

    void showRule(const store::ManagedObject& rule);
    void writeRule(store::ManagedObject& rule) const;
    Ui::DelayRuleSheet& ui() const { return *ui_; }

    // OK refuses (with a beep) while the amount is not at least 1.
    void accept() override;

private:
    std::unique_ptr<Ui::DelayRuleSheet> ui_;
};

} // namespace vorn::editor
