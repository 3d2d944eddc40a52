/*
 * Gives the settings view two rule lists, one for the key "rules" and one for "archiveRules",
 * built by the same code. For each list a RuleArrayController is made first, then fill puts a
 * table and four command buttons on the tab page and ties them to it. From then on the view's
 * shownScriptChanged signal hands the new script to both controllers.
 */
#include "editor/rules/RuleTabs.h"

#include "app/base/AppShell.h"
#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "editor/base/DeletingTableView.h"
#include "editor/rules/RuleArrayController.h"
#include "editor/settings/SettingsView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn::editor {

RuleTabs::RuleTabs(app::AppShell& shell, SettingsView& view) : QObject(&view) {
    store::ObjectContext* context = shell.managedObjectContext();
    // Without an object context no controller is made and nothing is connected, so rules() and
    // archiveRules() return lists whose pointers are null.
    if (!context) return;
    RuleListHost host = ruleListHostFor(shell);
    host.resetStillpassData = [&view] { view.resetStillpassData(); };
    rules_.controller =
        std::make_unique<RuleArrayController>(*context, QStringLiteral("rules"), host);
    archiveRules_.controller =
        std::make_unique<RuleArrayController>(*context, QStringLiteral("archiveRules"), host);
    fill(rules_, view.rulesTab());
    fill(archiveRules_, view.archiveRulesTab());
    connect(&view, &SettingsView::shownScriptChanged, this, [this](model::Script* script) {
        rules_.controller->showScript(script);
        archiveRules_.controller->showScript(script);
    });
    // The signal only reports later changes, so the script already current is shown by hand once.
    rules_.controller->showScript(shell.currentScript());
    archiveRules_.controller->showScript(shell.currentScript());
}

// Defined here because the unique_ptr members need the complete RuleArrayController, which the
// header only declares.
RuleTabs::~RuleTabs() = default;

void RuleTabs::fill(List& list, QWidget* page) {
    // A list without a page keeps its controller; only its table and buttons stay null.
    if (!page) return;
    QLayout* layout = page->layout();
    if (!layout) layout = new QVBoxLayout(page);
    list.table = new DeletingTableView(page);
    list.controller->setRulesTableView(list.table);
    list.table->setTableContentController(list.controller.get());
    list.table->verticalHeader()->hide();
    list.table->horizontalHeader()->setStretchLastSection(true);
    list.table->horizontalHeader()->setSectionResizeMode(RuleArrayController::kEnabledColumn,
                                                         QHeaderView::ResizeToContents);
    layout->addWidget(list.table);

    auto* buttons = new QHBoxLayout();
    list.add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), tr("Add…"), page);
    list.edit = new QPushButton(tr("Edit…"), page);
    list.duplicate = new QPushButton(tr("Duplicate"), page);
    list.remove =
        new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove")), tr("Remove"), page);
    for (QPushButton* button : {list.add, list.edit, list.duplicate, list.remove})
        buttons->addWidget(button);
    buttons->addStretch(1);
    // The button row goes in through QBoxLayout, as a plain QLayout has no addLayout; the
    // QVBoxLayout made above fits.
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->addLayout(buttons);
    RuleArrayController* controller = list.controller.get();
    connect(list.add, &QPushButton::clicked, controller, &RuleArrayController::add);
    connect(list.edit, &QPushButton::clicked, controller, &RuleArrayController::edit);
    connect(list.duplicate, &QPushButton::clicked, controller, &RuleArrayController::duplicate);
    connect(list.remove, &QPushButton::clicked, controller, &RuleArrayController::remove);
}

RuleTabs* addRuleTabs(app::AppShell& shell, SettingsView& view) {
    return new RuleTabs(shell, view);
}

} // namespace vorn::editor
