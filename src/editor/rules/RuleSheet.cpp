/*
 * Builds the rule dialog from its generated form and hands the criteria outline, its delete button
 * and the name field to a ProCriteriaController. The two add buttons call that controller, and its
 * criteriaChanged signal comes back here to set the OK button. Callers fill the action menu with
 * setActions and reach the other fields through the accessors.
 */
#include "editor/rules/RuleSheet.h"

#include "editor/rules/ProCriteriaController.h"

#include "ui_RuleEditPanelPro.h"

namespace vorn::editor {

RuleSheet::RuleSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::RuleEditPanelPro>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("RuleEditPanel-Pro"));
    setWindowModality(Qt::WindowModal);
    ui_->newBasicCriterionButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    ui_->deleteCriterionButton->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    criteria_ = new ProCriteriaController(ui_->criteriaOutline, ui_->deleteCriterionButton,
                                          ui_->ruleNameTextField, this);
    connect(ui_->newBasicCriterionButton, &QPushButton::clicked, criteria_,
            [this] { criteria_->newBasicCriterion(); });
    connect(ui_->newBooleanCriterionButton, &QPushButton::clicked, criteria_,
            [this] { criteria_->newBooleanCriterion(); });
    connect(criteria_, &CriteriaController::criteriaChanged, this, &RuleSheet::updateOKButton);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

RuleSheet::~RuleSheet() {
    // The rows are widgets of the outline: they go with the controller, before it.
    delete criteria_;
}

QLineEdit* RuleSheet::ruleNameTextField() const {
    return ui_->ruleNameTextField;
}

QComboBox* RuleSheet::actionPopup() const {
    return ui_->actionPopup;
}

QComboBox* RuleSheet::eitherBothPopup() const {
    return ui_->eitherBothPopup;
}

// button() gives null when the box has no standard Ok button, so the form must keep one for
// updateOKButton to work.
QPushButton* RuleSheet::editRuleOKButton() const {
    return ui_->buttonBox->button(QDialogButtonBox::Ok);
}

DeletingOutlineView* RuleSheet::criteriaOutline() const {
    return ui_->criteriaOutline;
}

void RuleSheet::setActions(const QList<std::pair<QString, int>>& actions) {
    ui_->actionPopup->clear();
    for (const auto& [title, code] : actions)
        ui_->actionPopup->addItem(title, code);
    // The first action becomes the choice after a refill; with an empty list there is no item 0
    // and the menu has no current item.
    ui_->actionPopup->setCurrentIndex(0);
}

void RuleSheet::updateOKButton() {
    editRuleOKButton()->setEnabled(criteria_->hasAcceptableInput());
}

} // namespace vorn::editor
