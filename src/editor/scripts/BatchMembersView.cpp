/*
 * Connects a table of a batch script's members with the buttons and menus that change them. The
 * controller is both the table's model and the place where adding and removing happen; this widget
 * just passes on the chosen script or the selected rows. The button and the context menu share one
 * Add menu, filled as it opens. A model reset or a change of selection updates which buttons are
 * enabled.
 */
#include "editor/scripts/BatchMembersView.h"

#include "app/base/AppShell.h"
#include "app/base/ScriptsController.h"
#include "core/model/BatchScript.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/base/DeletingTableView.h"
#include "editor/scripts/BatchScriptArrayController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn::editor {

BatchMembersView::BatchMembersView(app::AppShell& shell, QWidget* parent)
    : QWidget(parent), shell_(shell),
      members_(std::make_unique<BatchScriptArrayController>(shell)) {
    setObjectName(QStringLiteral("batchMembers"));
    table_ = new DeletingTableView(this);
    table_->setObjectName(QStringLiteral("membersTable"));
    table_->setModel(members_.get());
    table_->setTableContentController(members_.get());
    // The table and the controller refer to each other: the controller needs its own table to
    // recognize rows dragged from it.
    members_->setTableView(table_);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);

    addMenu_ = new QMenu(this);
    addMenu_->setObjectName(QStringLiteral("addMemberMenu"));
    // Filling the menu at this moment keeps it in step with the current scripts and members,
    // whether it opens from the button or as a submenu of the context menu.
    connect(addMenu_, &QMenu::aboutToShow, this, &BatchMembersView::fillAddMenu);
    addButton_ = new QPushButton(localizedString("Add"), this);
    addButton_->setObjectName(QStringLiteral("addMemberButton"));
    addButton_->setMenu(addMenu_);
    removeButton_ = new QPushButton(localizedString("Remove"), this);
    removeButton_->setObjectName(QStringLiteral("removeMemberButton"));
    connect(removeButton_, &QPushButton::clicked, this, &BatchMembersView::removeSelected);

    // The table's context menu: the same Add and Remove, opened by the menu key too.
    contextMenu_ = new QMenu(this);
    contextMenu_->addMenu(addMenu_)->setText(localizedString("Add"));
    QAction* remove = contextMenu_->addAction(localizedString("Remove"), this,
                                              &BatchMembersView::removeSelected);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this, remove](const QPoint& at) {
        // The action's state is worked out at each opening, as updateButtons() looks after the
        // push buttons alone.
        remove->setEnabled(!table_->selectedRows().isEmpty());
        // The position arrives in viewport coordinates, so it is mapped from the viewport and not
        // from the table, whose header would shift it.
        contextMenu_->popup(table_->viewport()->mapToGlobal(at));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    setTabOrder(table_, addButton_);
    setTabOrder(addButton_, removeButton_);

    connect(members_.get(), &QAbstractItemModel::modelReset, this, &BatchMembersView::updateButtons);
    // This has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would watch the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BatchMembersView::updateButtons);
    updateButtons();
}

// Members are destroyed before QWidget deletes its children, so without the explicit delete the
// table would outlive members_, which is its model.
BatchMembersView::~BatchMembersView() {
    // The table goes before the rows it shows.
    delete table_;
}

void BatchMembersView::setBatchScript(model::BatchScript* batch) {
    members_->setBatchScript(batch);
    updateButtons();
}

void BatchMembersView::fillAddMenu() {
    addMenu_->clear();
    for (model::Script* script : shell_.scripts().arrangedObjects()) {
        auto* run = dynamic_cast<model::RunScript*>(script);
        // The cast leaves out batch scripts, so a batch can't be offered as a member of another.
        if (!run || members_->arrangedObjects().contains(run)) continue;
        // The action keeps a plain pointer to the script, so the script must still exist when the
        // action is triggered.
        addMenu_->addAction(run->name(), this, [this, run] { members_->addMember(*run); });
    }
    if (addMenu_->isEmpty())
        addMenu_->addAction(localizedString("No Scripts to Add"))->setEnabled(false);
}

void BatchMembersView::removeSelected() {
    const QList<int> rows = table_->selectedRows();
    if (!rows.isEmpty()) members_->removeObjectsAtArrangedObjectIndexes(rows);
}

void BatchMembersView::updateButtons() {
    // Without a batch script there is no content owner, and nothing to add members to.
    addButton_->setEnabled(members_->contentOwner() != nullptr);
    removeButton_->setEnabled(!table_->selectedRows().isEmpty());
}

} // namespace vorn::editor
