/*
 * Builds an outline of criteria in a shown window and gives tests the means to fill it, select in
 * it and read it back. The criterion makers insert nodes into the store, a controller loads the
 * rule built from them, and the resulting rows are printed as one line of text such as
 * all(a,any(b)). Selection goes through the controller's model, so it reaches the outline as a
 * change of its selection model. A second window can be held beside the main one, and both are
 * released on tear-down.
 */
#pragma once

#include "CriterionRowFixture.h"

#include "core/model/Rule.h"
#include "editor/base/DeletingOutlineView.h"
#include "editor/rules/CriteriaOutlineModel.h"
#include "editor/rules/ProCriteriaController.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace vorn::test {

// The outline of a rule's criteria in a window of its own, over a real store.
class CriteriaOutlineFixture : public CriterionRowFixture {
protected:
    struct Sheet {
        // The member initialisers have already run here, so the widgets exist before they are laid
        // out and handed to the controller.
        Sheet() {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(name);
            layout->addWidget(outline);
            layout->addWidget(deleteButton);
            controller =
                std::make_unique<editor::ProCriteriaController>(outline, deleteButton, name);
            window.resize(700, 400);
            window.show();
        }
        QWidget window;
        QLineEdit* name = new QLineEdit(&window);
        editor::DeletingOutlineView* outline = new editor::DeletingOutlineView(&window);
        QPushButton* deleteButton = new QPushButton(QStringLiteral("Remove"), &window);
        // Declared last so that it is destroyed first, while the widgets it was given are still
        // alive; the window then deletes them as its children.
        std::unique_ptr<editor::ProCriteriaController> controller;
    };

    void SetUp() override {
        CriterionRowFixture::SetUp();
        sheet = std::make_unique<Sheet>();
    }
    void TearDown() override {
        sheet.reset();
        other.reset();
    }

    editor::ProCriteriaController& controller() { return *sheet->controller; }
    editor::DeletingOutlineView& outline() { return *sheet->outline; }

    // A rule whose tree is the given top node.
    model::Rule* ruleWithTree(model::RuleCriterion* top) {
        auto* rule = insert<model::Rule>("Rule");
        rule->setToOne(u"decisionTree", top);
        return rule;
    }
    model::RuleCriterion* name(const char* text, double order) {
        return criterion("FileNameRuleCriterion", {{"text", text}, {"order", order}});
    }
    // Members are attached in list order, but each keeps the order value it was made with, so a
    // test can make the two disagree.
    model::RuleCriterion* group(const char* entity, const QList<model::RuleCriterion*>& members,
                                double order = 0) {
        model::RuleCriterion* made = criterion(entity, {{"order", order}});
        for (model::RuleCriterion* member : members)
            made->addToMany(u"criteria", member);
        return made;
    }

    // The tree as text: a group as "all(...)" or "any(...)", a name row as its text.
    static QString shape(const editor::CriterionView* row) {
        if (!row->isGroup()) return row->values().value(QStringLiteral("name")).toString();
        QStringList members;
        for (const editor::CriterionView* child : row->children()) {
            // Checked at each level, so a row that moved but kept its old parent fails here even
            // when the text looks right.
            EXPECT_EQ(child->parentCrit(), row);
            members << shape(child);
        }
        // Any relation code but 12 prints as "any(", so a wrong code shows up as a different word
        // in the compared text.
        const bool all = row->relationPopUp()->currentData().toInt() == 12;
        return (all ? QStringLiteral("all(") : QStringLiteral("any(")) + members.join(u',') + u')';
    }
    QString shape() { return shape(controller().rootView()); }

    void select(const QList<editor::CriterionView*>& rows) {
        // Without this the rows would be added to the previous selection.
        outline().clearSelection();
        for (editor::CriterionView* row : rows)
            outline().selectionModel()->select(controller().model().indexOf(row),
                                               QItemSelectionModel::Select);
        // The first row becomes the current one, and NoUpdate keeps that step from disturbing the
        // selection just made. An empty list clears the selection and leaves the current index
        // where it was.
        if (!rows.isEmpty())
            outline().selectionModel()->setCurrentIndex(controller().model().indexOf(rows.first()),
                                                        QItemSelectionModel::NoUpdate);
    }
    editor::CriterionView* child(editor::CriterionView* row, int index) {
        return row->children().at(index);
    }

    std::unique_ptr<Sheet> sheet;
    std::unique_ptr<Sheet> other;
};

} // namespace vorn::test
