/*
 * Turns a rule's criteria into rows of widgets and the rows back into a criteria tree. Loading
 * clears the rows and adds one for each member of the top node; saving builds a fresh tree from
 * the rows and swaps it in for the old one. The list of rows is the shared state: its order
 * decides the layout, the tab order and the stored order. Adding or deleting a row therefore
 * updates the delete buttons and tab order before the change is announced.
 */
#include "editor/rules/CriteriaController.h"

#include "core/model/Rule.h"
#include "core/model/RuleCriterion.h"
#include "core/store/ObjectContext.h"
#include "editor/rules/CriterionView.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vorn::editor {

CriteriaController::CriteriaController(QWidget* criteriaView, QLineEdit* ruleNameField,
                                       QObject* parent)
    : QObject(parent), criteriaView_(criteriaView), ruleNameField_(ruleNameField) {}

CriteriaController::~CriteriaController() {
    qDeleteAll(criteria_);
}

void CriteriaController::initWithRule(model::Rule* rule) {
    rule_ = rule;
    resetCriteria();
    // A missing rule, a missing tree and a tree without members all lead to one blank row.
    const model::RuleCriterion* top = rule ? rule->decisionTree() : nullptr;
    if (top && !top->members().isEmpty())
        loadCriteriaFromRule(rule);
    else
        newCriterion();
}

void CriteriaController::loadCriteriaFromRule(model::Rule* rule) {
    for (const model::RuleCriterion* member : rule->decisionTree()->members())
        addCriterion(member);
}

void CriteriaController::adopt(CriterionView* row) {
    connect(row, &CriterionView::inputChanged, this, &CriteriaController::criteriaChanged);
}

void CriteriaController::addCriterion(const model::RuleCriterion* criterion) {
    if (!criteriaView_) return;
    if (!layout_) {
        layout_ = new QVBoxLayout(criteriaView_);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        layout_->addStretch(1);
    }
    auto* row = criterion ? new CriterionView(this, *criterion, criteriaView_)
                          : new CriterionView(this, criteriaView_);
    row->setRowButtonsVisible(true);
    adopt(row);
    // The index puts the row before the closing stretch, which keeps the rows at the top: with two
    // rows there, the stretch is at index 2 and the third row takes its place.
    layout_->insertWidget(int(criteria_.size()), row);
    criteria_.append(row);
    row->show();
    updateDelButtons();
    resetNextKeyOrder();
    emit criteriaChanged();
}

void CriteriaController::delCriterion(CriterionView* row) {
    // A row that isn't in the list, such as one deleted already, is ignored without a signal.
    if (!criteria_.removeOne(row)) return;
    // Deleted later because the call may come from one of the row's own controls, which must
    // outlive it. Hiding makes the row disappear at once.
    row->deleteLater();
    row->hide();
    updateDelButtons();
    resetNextKeyOrder();
    emit criteriaChanged();
}

void CriteriaController::resetCriteria() {
    // Rows go at once and without a signal; criteriaChanged follows with the first row added
    // afterwards.
    while (!criteria_.isEmpty())
        delete criteria_.takeLast();
}

Status CriteriaController::saveCriteriaToRule(store::ObjectContext& context, bool all,
                                              bool matchAll) {
    if (!rule_) return {};
    // Checked before anything is inserted, so a refusal leaves no half-built tree in the context.
    if (!hasAcceptableInput()) return refusedInput();
    auto* top = context.insertAs<model::RuleCriterion>(all ? QStringLiteral("ANDRuleCriterion")
                                                           : QStringLiteral("ORRuleCriterion"));
    for (int i = 0; i < criteria_.size(); ++i) {
        model::RuleCriterion* criterion = criteria_[i]->ruleCriterion(context);
        // Stored as a double from the row's position: three rows get 0.0, 1.0 and 2.0.
        criterion->setValue(u"order", double(i));
        top->addToMany(u"criteria", criterion);
    }
    replaceDecisionTree(context, top, matchAll);
    return {};
}

Error CriteriaController::refusedInput() {
    return Error::vorn(kCriterionRefused, QStringLiteral("3F0B8C52-6A61-4B1E-9D0E-0C7E1F4A2B61"),
                       QStringLiteral("A criterion holds a value that can't be stored."));
}

namespace {

// Goes down through nested members, so groups inside groups get the flag too.
void setMatchAll(model::RuleCriterion* criterion, bool matchAll) {
    criterion->setValue(u"matchAll", matchAll);
    for (model::RuleCriterion* member : criterion->members())
        setMatchAll(member, matchAll);
}

} // namespace

void CriteriaController::replaceDecisionTree(store::ObjectContext& context,
                                             model::RuleCriterion* tree, bool matchAll) {
    setMatchAll(tree, matchAll);
    // Read before the link changes, as afterwards the rule no longer leads to the old tree. The
    // comparison keeps a tree that is given again from being deleted.
    model::RuleCriterion* old = rule_->decisionTree();
    rule_->setToOne(u"decisionTree", tree);
    if (old && old != tree) context.deleteObject(old);
}

bool CriteriaController::hasAcceptableInput() const {
    for (const CriterionView* row : criteria_)
        if (!row->hasAcceptableInput()) return false;
    return true;
}

void CriteriaController::resetNextKeyOrder() {
    chainInputFields(criteria_);
}

// Links each field to the one before it, starting at the name field, and passes over fields a row
// doesn't have. A row with field a and a row with b and c give name, a, b, c.
void CriteriaController::chainInputFields(const QList<CriterionView*>& rows) {
    QWidget* previous = ruleNameField_;
    for (const CriterionView* row : rows)
        for (QWidget* field : {row->firstInputField(), row->secondInputField()}) {
            if (!field) continue;
            if (previous) QWidget::setTabOrder(previous, field);
            previous = field;
        }
}

void CriteriaController::enableDelCriterionButton() {
    for (CriterionView* row : std::as_const(criteria_))
        row->setDelCriterionEnabled(true);
}

void CriteriaController::disableDelCriterionButton() {
    for (CriterionView* row : std::as_const(criteria_))
        row->setDelCriterionEnabled(false);
}

// The last row can't be deleted, so the sheet keeps at least one. Adding a second row enables the
// button on both.
void CriteriaController::updateDelButtons() {
    if (criteria_.size() == 1)
        disableDelCriterionButton();
    else
        enableDelCriterionButton();
}

} // namespace vorn::editor
