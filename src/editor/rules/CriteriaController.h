#pragma once

#include "core/util/Result.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vorn::store {
class ObjectContext;
}

namespace vorn::model {
class Rule;
class RuleCriterion;
} // namespace vorn::model

namespace vorn::editor {

class CriterionView;

// Failures of storing the rows into a rule.
inline constexpr int kCriterionRefused = 5641; // a row holds input its field refuses

// Arranges the criterion rows of the rule sheet and moves them between a rule and the sheet.
// This one keeps a flat list of rows, all joined by the top node's kind; the outline form
// arranges them as a tree.
class CriteriaController : public QObject {
    Q_OBJECT
public:
    // Rows go into `criteriaView`; the keyboard loop starts and ends at `ruleNameField`.
    CriteriaController(QWidget* criteriaView, QLineEdit* ruleNameField, QObject* parent = nullptr);
    ~CriteriaController() override;

    // Shows the rule's criteria in place of the rows shown before (a blank row when it has
    // none). The rule is not changed.
    virtual void initWithRule(model::Rule* rule);
    model::Rule* rule() const { return rule_; }

    void newCriterion() { addCriterion(nullptr); }
    // Appends a row, blank or showing the criterion.
    virtual void addCriterion(const model::RuleCriterion* criterion);
    virtual void delCriterion(CriterionView* row);
    virtual void resetCriteria();
    // Replaces the rule's criteria by the rows': a new top node, all (AND) or any (OR) as the
    // sheet chose, holds the rows' criteria numbered in row order, every node with the sheet's
    // matchAll. The tree replaced is deleted. Fails, changing nothing, while a row holds input
    // it refuses.
    virtual Status saveCriteriaToRule(store::ObjectContext& context, bool all, bool matchAll);
    // Tab leads from the rule's name through every row's fields and back.
    virtual void resetNextKeyOrder();
    // A press on a row outside its controls.
    virtual void rowPressed(CriterionView*) {}

    void enableDelCriterionButton();
    void disableDelCriterionButton();
    // Every row holds acceptable input.
    virtual bool hasAcceptableInput() const;
    const QList<CriterionView*>& criteria() const { return criteria_; }

signals:
    // A row was added, removed or changed its input.
    void criteriaChanged();

protected:
    virtual void loadCriteriaFromRule(model::Rule* rule);
    // Listens to a new row.
    void adopt(CriterionView* row);
    // The fields of the rows in the order given, in a loop from and back to the name field.
    void chainInputFields(const QList<CriterionView*>& rows);
    QWidget* criteriaView() const { return criteriaView_; }
    // The failure of storing rows that hold refused input.
    static Error refusedInput();
    // Gives the tree to the rule with matchAll on every node, deleting the tree it replaces.
    void replaceDecisionTree(store::ObjectContext& context, model::RuleCriterion* tree,
                             bool matchAll);

private:
    void updateDelButtons();

    QPointer<QWidget> criteriaView_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QLineEdit> ruleNameField_;
    QList<CriterionView*> criteria_;
    model::Rule* rule_ = nullptr;
};

} // namespace vorn::editor
