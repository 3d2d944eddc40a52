/*
 * Builds two lists of a script's actions side by side and keeps both on the same script. Each list
 * is a controller paired with a table and buttons made by makeList; the controllers know each
 * other as partners. addBeforeAfterTab hosts the pane in the settings view, whose
 * shownScriptChanged signal then drives setScript.
 */
#include "editor/settings/BeforeAfterPane.h"

#include "app/base/AppShell.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "editor/actions/BeforeAfterArrayController.h"
#include "editor/base/DeletingTableView.h"
#include "editor/settings/SettingsView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorn::editor {

BeforeAfterPane::BeforeAfterPane(app::AppShell& shell, QWidget* parent)
    : QWidget(parent), before_(new BeforeAfterArrayController(shell, false, this)),
      after_(new BeforeAfterArrayController(shell, true, this)) {
    // Partners are set before setScript first runs, so neither list is given a script, even a null
    // one, without knowing the other.
    before_->setPartner(after_);
    after_->setPartner(before_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(
        makeList(*before_, beforeTable_, beforeAdd_, localizedString("Before the run")));
    layout->addWidget(makeList(*after_, afterTable_, afterAdd_, localizedString("After the run")));
    // Runs last because it touches the add buttons, which stay null until makeList has assigned
    // them.
    setScript(nullptr);
}

// The controllers were made children of the pane before the group boxes, so Qt's own clean-up
// would delete them first, under tables still showing them.
BeforeAfterPane::~BeforeAfterPane() {
    // The tables go before the lists they show.
    delete beforeTable_;
    delete afterTable_;
}

// Hands the table and add button back through the reference parameters; the edit and delete
// buttons go only to the controller, which is why setScript enables just the add buttons itself.
QWidget* BeforeAfterPane::makeList(BeforeAfterArrayController& list, DeletingTableView*& table,
                                   QToolButton*& addButton, const QString& title) {
    auto* box = new QGroupBox(title, this);
    table = new DeletingTableView(box);
    table->verticalHeader()->hide();
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    addButton = new QToolButton(box);
    addButton->setText(localizedString("Add"));
    addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addButton->setPopupMode(QToolButton::InstantPopup);
    // As wide as its text and arrow, like the push buttons beside it.
    addButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* menu = new QMenu(addButton);
    list.fillAddMenu(*menu);
    addButton->setMenu(menu);
    auto* edit = new QPushButton(localizedString("Edit…"), box);
    auto* remove = new QPushButton(localizedString("Delete"), box);
    list.setControls(table, edit, remove);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);
    return box;
}

void BeforeAfterPane::setScript(model::Script* script) {
    before_->setScript(script);
    after_->setScript(script);
    for (QToolButton* add : {beforeAdd_, afterAdd_})
        add->setEnabled(script != nullptr);
}

BeforeAfterPane* addBeforeAfterTab(app::AppShell& shell, SettingsView& view) {
    QWidget* page = view.beforeAndAfterTab();
    if (!page || !shell.managedObjectContext()) return nullptr;
    QLayout* layout = page->layout();
    if (!layout) layout = new QVBoxLayout(page);
    auto* pane = new BeforeAfterPane(shell, page);
    layout->addWidget(pane);
    QObject::connect(&view, &SettingsView::shownScriptChanged, pane, &BeforeAfterPane::setScript);
    // The signal reports later changes only, so the script already shown is set by hand.
    pane->setScript(shell.currentScript());
    return pane;
}

} // namespace vorn::editor
