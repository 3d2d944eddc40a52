/*
 * Opens the main window on a script with two roots and gives a test that script's two rule lists
 * to work on. SetUp adds the roots and selects the script before it makes the lists, each with its
 * own table and the host taken from the application's delegate. Tests reach the sheet and its
 * criteria through a list, press OK with a real click, and can then look for criteria left without
 * an owner or read the rule names in the list's order.
 */
#pragma once

#include "../EditorTestSupport.h"
#include "CriterionRowFixture.h"

#include "core/model/Rule.h"
#include "core/model/RuleCriterion.h"
#include "core/model/RunScript.h"
#include "editor/rules/CriterionView.h"
#include "editor/rules/ProCriteriaController.h"
#include "editor/rules/RuleArrayController.h"
#include "editor/rules/RuleSheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace vorn::test {

// The application's main window over a store of its own, with a run script over two roots
// selected and its two rule lists in tables, as the settings view shows them.
class RuleSheetFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        launchWindow();
        script = dynamic_cast<model::RunScript*>(&firstScript());
        ASSERT_NE(script, nullptr);
        for (int i = 0; i < 2; ++i) {
            store::ManagedObject* root = context().insert(QStringLiteral("PathRoot"));
            root->setValue(u"path", QStringLiteral("/srv/side%1").arg(i));
            root->setValue(u"order", double(i));
            script->addToMany(u"roots", root);
        }
        select(*script);
        rules = makeList(QStringLiteral("rules"), rulesTable);
        archiveRules = makeList(QStringLiteral("archiveRules"), archiveTable);
    }
    void TearDown() override {
        // The lists work on the context and the delegate's host, so they go before the base class
        // takes the window down.
        rules.reset();
        archiveRules.reset();
        MainWindowFixture::TearDown();
    }

    std::unique_ptr<editor::RuleArrayController> makeList(const QString& key, QTableView& table) {
        auto list = std::make_unique<editor::RuleArrayController>(
            context(), key, editor::ruleListHostFor(*delegate));
        list->setRulesTableView(&table);
        list->showScript(script);
        table.resize(400, 300);
        table.show();
        return list;
    }

    // Needs a list that already has its sheet, for example after add.
    editor::RuleSheet& sheetOf(editor::RuleArrayController& list) {
        EXPECT_NE(list.ruleEditPanel(), nullptr);
        return *list.ruleEditPanel();
    }
    editor::ProCriteriaController& criteriaOf(editor::RuleArrayController& list) {
        return sheetOf(list).criteriaController();
    }
    void clickOK(editor::RuleArrayController& list) {
        QPushButton* ok = sheetOf(list).editRuleOKButton();
        // A click on a disabled button does nothing, so a blocked OK is caught here and not by
        // some later check.
        ASSERT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    // Criteria that belong to no rule and no group, by entity, in the context and, once
    // saved, in the store as a new context reads it.
    QMap<QString, int> orphans() {
        QMap<QString, int> counts;
        auto fetched = context().fetch(QStringLiteral("RuleCriterion"));
        EXPECT_TRUE(fetched.ok());
        for (store::ManagedObject* object : fetched.value()) {
            const auto* criterion = dynamic_cast<model::RuleCriterion*>(object);
            // A criterion marked as deleted is no stray, and one with a parent group or rule has
            // its owner. An empty map therefore means that nothing was left behind.
            if (criterion && !criterion->isDeleted() && !criterion->parentCriterion() &&
                !criterion->parentRule())
                ++counts[criterion->entityName()];
        }
        return counts;
    }
    QStringList ruleNames(const editor::RuleArrayController& list) const {
        QStringList names;
        for (const store::ManagedObject* rule : list.arrangedObjects())
            names << rule->value(u"name").toString();
        return names;
    }

    model::RunScript* script = nullptr;
    QTableView rulesTable;
    QTableView archiveTable;
    // Declared after the tables, so the lists are destroyed before the tables they show.
    std::unique_ptr<editor::RuleArrayController> rules;
    std::unique_ptr<editor::RuleArrayController> archiveRules;
};

} // namespace vorn::test
