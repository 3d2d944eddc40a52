#pragma once

#include "editor/rules/CriteriaController.h"
#include "editor/rules/CriterionView.h"

#include <QPointer>
#include <QSet>

class QMimeData;
class QPushButton;

namespace vorn::editor {

class CriteriaOutlineModel;
class DeletingOutlineView;

// The criteria of the rule sheet as an outline: the top row is a group (all or any), and any
// group row holds further rows and groups. Rows are added under the selected group, deleted,
// folded, and moved with their sub-rows by dragging them inside the outline. Storing replaces
// the rule's whole tree by the outline's.
class ProCriteriaController : public CriteriaController {
    Q_OBJECT
public:
    ProCriteriaController(DeletingOutlineView* outline, QPushButton* deleteButton,
                          QLineEdit* ruleNameField, QObject* parent = nullptr);
    ~ProCriteriaController() override;

    // Without a top row: a blank top group of all; with one: as newBasicCriterion.
    void addCriterion(const model::RuleCriterion* criterion) override;
    // Not for the outline: rows are deleted by deleteCriterion.
    void delCriterion(CriterionView* row) override;
    void resetCriteria() override;
    Status saveCriteriaToRule(store::ObjectContext& context, bool all, bool matchAll) override;
    void resetNextKeyOrder() override;
    void rowPressed(CriterionView* row) override;
    bool hasAcceptableInput() const override;

    // The sheet's commands: a blank row, or a group of all, appended to the selected group
    // (the selected row's group for a plain row; the top row when nothing is selected).
    CriterionView* newBasicCriterion();
    CriterionView* newBooleanCriterion();
    // Deletes the selected row with its sub-rows; the top row stays.
    void deleteCriterion();

    CriterionView* rootView() const { return rootView_; }
    DeletingOutlineView* outline() const { return outline_; }
    CriteriaOutlineModel& model() const { return *model_; }
    // Every row in display order, folded groups' rows left out.
    QList<CriterionView*> visibleRows() const;
    // Lays the rows' views over the outline's cells; folded and scrolled-off rows are hidden.
    void placeRowViews();

    // The rows that have no ancestor among the given rows, in the order reached.
    static QList<CriterionView*>
    minimumNodeCoverFromNodesInArray(const QList<CriterionView*>& nodes);

    // Dragging, for the outline's model.
    void setDraggedNodes(const QList<CriterionView*>& rows) { draggedNodes_ = rows; }
    bool validateDrop(const QMimeData* data, CriterionView* target, int childIndex) const;
    void performDropOperation(const QMimeData* data, CriterionView* target, int childIndex);

protected:
    void loadCriteriaFromRule(model::Rule* rule) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CriterionView* appendRow(CriterionView* row);
    void adoptTree(CriterionView* row);
    // Reloads the outline, expanding every group the user hasn't folded.
    void reloadOutline();
    void selectionChanged();
    bool isDragFromHere(const QMimeData* data) const;

    DeletingOutlineView* outline_;
    QPushButton* deleteButton_;
    CriteriaOutlineModel* model_;
    QPointer<CriterionView> rootView_;
    QList<CriterionView*> draggedNodes_;
    QSet<const CriterionView*> folded_;
};

} // namespace vorn::editor
