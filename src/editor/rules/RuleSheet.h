#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class RuleEditPanelPro;
}

namespace vorn::editor {

class DeletingOutlineView;
class ProCriteriaController;

// The rule sheet, "RuleEditPanel-Pro": a rule's name, action and either/both choice over the
// outline of its criteria. Window-modal over the window it is given; OK stays disabled while a
// criterion holds input its field refuses.
class RuleSheet : public QDialog {
    Q_OBJECT
public:
    explicit RuleSheet(QWidget* parent = nullptr);
    ~RuleSheet() override;

    QLineEdit* ruleNameTextField() const;
    QComboBox* actionPopup() const;
    QComboBox* eitherBothPopup() const;
    QPushButton* editRuleOKButton() const;
    DeletingOutlineView* criteriaOutline() const;
    ProCriteriaController& criteriaController() const { return *criteria_; }

    // Replaces the action menu's items: (title, action code) in order.
    void setActions(const QList<std::pair<QString, int>>& actions);

private:
    void updateOKButton();

    std::unique_ptr<Ui::RuleEditPanelPro> ui_;
    ProCriteriaController* criteria_;
};

} // namespace vorn::editor
