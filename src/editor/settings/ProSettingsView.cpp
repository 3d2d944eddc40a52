/*
 * Edits a run script's roots through a table, with one well for the selected root and another for
 * the master root, and picks the user the script runs as. Whether the script has a master root
 * decides the direction: with one it is a backup and the source pane shows, without one the pane
 * is collapsed. Changes to the roots go to the object context first, then to the table's rows, and
 * end in tableViewSelectionDidChange, which brings the lower well in line with the selected row.
 * Without an object context there is no root list, and the root actions do nothing.
 */
#include "editor/settings/ProSettingsView.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/LocalizedString.h"
#include "editor/roots/EncryptionController.h"
#include "editor/roots/ProRootArrayController.h"
#include "editor/roots/ProRootTableView.h"
#include "editor/roots/RootDropView2.h"
#include "editor/settings/RunAsUsers.h"
#include "ui_SettingsPro.h"
#include "widgets/DividerGrip.h"
#include "widgets/FilledSplitPane.h"
#include "widgets/KQSplitSubview.h"
#include "widgets/KQSplitView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace vorn::editor {

namespace {

// Given to the base class as the maker of its wells, so that dropArchive() can be cast to
// RootDropView2 in the constructor and take encryption.
RootWell* makeRootDropView(app::AppShell& shell, QWidget* parent) {
    return new RootDropView2(shell, parent);
}

// The roots table and the source well side by side fit the settings pane of the narrowest main
// window, inspector shown: the table gives up its width first.
constexpr float kRootsMinWidth = 170;
constexpr float kSourceMinWidth = 160;
constexpr float kSourceMaxWidth = 280;
constexpr int kDividerThickness = 6;

} // namespace

// The name lookup is built from users_, so users_ has to be filled first, which the order of the
// members ensures. The encryption controller comes before buildRootsArea, which hands it to both
// wells.
ProSettingsView::ProSettingsView(app::AppShell& shell, UserDatabase users, QWidget* parent)
    : SettingsView(shell, &makeRootDropView, parent), users_(std::move(users)),
      accountNames_(users_.accountName, this, [this](qint64) { accountNameSeen(); },
                    kAccountNamesFreshMs) {
    cryptController_ = new EncryptionController(shell, this);
    buildRootsArea();
    if (auto* archive = qobject_cast<RootDropView2*>(&dropArchive())) {
        archive->setAllowsEncryption(true);
        archive->setEncryptionController(cryptController_);
    }
    populateSetUserMenu();
    // Called here once the widgets exist: while the base constructor runs, a virtual call can't
    // reach this class's override.
    updateSettingsForNewSelection();
}

// Members are destroyed before the base class deletes the child widgets, so the table would
// otherwise outlive allRoots_, its model. If the table is already gone, the QPointer is null and
// the delete does nothing.
ProSettingsView::~ProSettingsView() {
    // The table goes before the rows it shows.
    delete rootsTable_.data();
}

void ProSettingsView::buildRootsArea() {
    // The base class's two fixed wells and its run-as-root control give way to the table, the
    // wells and the user menu made below.
    dropA().hide();
    dropB().hide();
    ui().runAsRoot->hide();

    auto* runAsLabel = new QLabel(localizedString("Run as:"), ui().runAsArea);
    runAsUserMenu_ = new QComboBox(ui().runAsArea);
    auto* runAsRow = new QHBoxLayout();
    runAsRow->addWidget(runAsLabel);
    runAsRow->addWidget(runAsUserMenu_);
    ui().runAsAreaLayout->addLayout(runAsRow);
    // The activated signal comes only from a choice by the user, so filling the menu or setting
    // its index in code never writes to the script's settings.
    connect(runAsUserMenu_, &QComboBox::activated, this, &ProSettingsView::runAsUserChosen);

    // The table with its buttons above the well of the selected root; the master root's well
    // in the split's second pane.
    auto* rootsPane = new QWidget();
    auto* rootsLayout = new QVBoxLayout(rootsPane);
    rootsLayout->setContentsMargins(0, 0, 0, 0);
    store::ObjectContext* context = shell().managedObjectContext();
    if (context) allRoots_ = std::make_unique<ProRootArrayController>(*context);
    rootsTable_ = new ProRootTableView(rootsPane);
    rootsTable_->setObjectName(QStringLiteral("rootsTable"));
    if (allRoots_) {
        rootsTable_->setModel(allRoots_.get());
        allRoots_->setTableView(rootsTable_);
        // The selection model belongs to the model set above, so this connection has to follow
        // setModel.
        connect(rootsTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &ProSettingsView::tableViewSelectionDidChange);
        connect(allRoots_.get(), &ProRootArrayController::selectionChangedByDrop, this,
                &ProSettingsView::tableViewSelectionDidChange);
        // The rows are read again after every change of the roots: the selected root stays
        // selected where it went.
        connect(allRoots_.get(), &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { selectedBeforeReset_ = allRoots_->rootForRow(selectedRow()); });
        // Connected after setModel, so the table has finished its own reset before a row is
        // selected here. A reset clears the selection without a selectionChanged signal, hence the
        // direct call at the end, which also empties the well when the remembered root has no row
        // any more.
        connect(allRoots_.get(), &QAbstractItemModel::modelReset, this, [this] {
            const int row = allRoots_->rowForRoot(selectedBeforeReset_);
            selectedBeforeReset_ = nullptr;
            if (row >= 0) rootsTable_->selectRow(row);
            tableViewSelectionDidChange();
        });
    }
    rootsTable_->setColumnWidth(0, 28);
    rootsTable_->setMinimumHeight(80);
    connect(rootsTable_, &ProRootTableView::addRequested, this, &ProSettingsView::newRootAction);
    connect(rootsTable_, &ProRootTableView::deleteRequested, this,
            &ProSettingsView::deleteRootAction);
    // Reaches the well through the member when clicked, since destDrop_ is created only further
    // down.
    connect(rootsTable_, &QAbstractItemView::doubleClicked, this,
            [this] { destDrop_->openEditPanel(); });
    rootsLayout->addWidget(rootsTable_, 1);

    addRootButton_ = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")),
                                     localizedString("Add"), rootsPane);
    removeRootButton_ = new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove")),
                                        localizedString("Remove"), rootsPane);
    connect(addRootButton_, &QAbstractButton::clicked, this, &ProSettingsView::newRootAction);
    connect(removeRootButton_, &QAbstractButton::clicked, this,
            &ProSettingsView::deleteRootAction);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(addRootButton_);
    buttons->addWidget(removeRootButton_);
    buttons->addStretch();
    rootsLayout->addLayout(buttons);

    destDrop_ = new RootDropView2(shell(), rootsPane);
    destDrop_->setAllowsEncryption(true);
    destDrop_->setAllowsFolderRoots(true);
    destDrop_->setAllowsListRoots(false);
    destDrop_->setEncryptionController(cryptController_);
    if (allRoots_) allRoots_->setDestinationWell(destDrop_);

    rootsLayout->addWidget(destDrop_);

    auto* sourcePane = new QWidget();
    auto* sourceLayout = new QVBoxLayout(sourcePane);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    srcDrop_ = new RootDropView2(shell(), sourcePane);
    srcDrop_->setAllowsFolderRoots(true);
    srcDrop_->setAllowsListRoots(true);
    srcDrop_->setAllowsEncryption(true);
    srcDrop_->setEncryptionController(cryptController_);
    srcDrop_->setName(localizedString("Source"));
    sourceLayout->addWidget(srcDrop_);
    sourceLayout->addStretch();

    for (RootDropView2* well : {srcDrop_.data(), destDrop_.data()})
        connect(well, &RootWell::folderDropped, this,
                [this, well](model::Root* root) { folderDropped(well, root); });

    rootOptionsSplit_ = new widgets::KQSplitView();
    rootOptionsSplit_->setVertical(true);
    widgets::giveDividerGrip(*rootOptionsSplit_, kDividerThickness);
    rootOptionsSplit_->addSubview(widgets::filledSplitPane(rootsPane))->setMinDimension(kRootsMinWidth, 0);
    widgets::KQSplitSubview* source = rootOptionsSplit_->addSubview(widgets::filledSplitPane(sourcePane));
    // Wide enough for the buttons of the well's widest face.
    const float sourceMin = std::max(kSourceMinWidth, float(sourcePane->minimumSizeHint().width()));
    // The upper limit is raised along with the lower one so that the range can't invert: a minimum
    // hint of 190 gives 190 to 280, while a hint of 300 gives 300 to 300.
    source->setMinDimension(sourceMin, std::max(kSourceMaxWidth, sourceMin));
    // Only the direction hides the source: a narrow pane squeezes the table instead.
    source->setCanCollapse(false);
    rootOptionsSplit_->setMinimumHeight(130);
    // Narrower than both panes at their least, the tab scrolls instead of squeezing them.
    rootOptionsSplit_->setMinimumWidth(
        int(std::ceil(kRootsMinWidth + sourceMin + rootOptionsSplit_->dividerThickness())));
    rootOptionsSplit_->setAutosaveName(kRootOptionsLayoutName, false);
    // The kept layout comes back after the split is first shown, a collapsed source included, so
    // that it opens again at its kept width; but whether the source shows is the direction's to
    // say, whatever the kept layout held.
    connect(rootOptionsSplit_, &widgets::KQSplitView::restoringStateAfterShowing, source,
            [source] { source->setCanCollapse(true); });
    connect(rootOptionsSplit_, &widgets::KQSplitView::stateRestoredAfterShowing, this,
            [this, source] {
                // With a run script, showSourcePane overrides the restored state according to the
                // master root, without animation. With none there is no direction to apply, so
                // only the permission to collapse, lent for the restoring, is taken back.
                if (model::RunScript* script = currRunScript())
                    showSourcePane(script->masterRoot() != nullptr, false);
                else
                    source->setCanCollapse(false);
            });
    ui().rootsAreaLayout->addWidget(rootOptionsSplit_, 1);
    // The roots take the height the direction and the run-as rows leave.
    ui().foldersTabLayout->setStretchFactor(ui().rootsArea, 1);
    ui().foldersSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Counts on the order in which buildRootsArea added the panes: the roots first, the source second.
// With fewer than two panes the answer is false.
bool ProSettingsView::sourcePaneCollapsed() const {
    const QList<widgets::KQSplitSubview*> panes =
        rootOptionsSplit_->findChildren<widgets::KQSplitSubview*>(Qt::FindDirectChildrenOnly);
    return panes.size() > 1 && panes[1]->isCollapsed();
}

// Brings the pane to the wanted state and does nothing to one already there, so it can be called
// after every change of script or direction. The title of the locations follows the same flag.
void ProSettingsView::showSourcePane(bool shown, bool animate) {
    const QList<widgets::KQSplitSubview*> panes =
        rootOptionsSplit_->findChildren<widgets::KQSplitSubview*>(Qt::FindDirectChildrenOnly);
    if (panes.size() < 2) return;
    widgets::KQSplitSubview* source = panes[1];
    // A collapse still running would refuse the expansion (and the other way round): it ends
    // first, at once.
    if (QVariantAnimation* clock = widgets::KQSplitSubview::runningAnimation())
        clock->setCurrentTime(clock->totalDuration());
    // Changed before the calls below, so that collapsing is permitted when the pane is to be
    // hidden and ruled out while it is to stay visible.
    source->setCanCollapse(!shown);
    if (shown && source->isCollapsed()) source->expandWithAnimation(animate);
    if (!shown && !source->isCollapsed()) source->collapseWithAnimation(animate);
    if (allRoots_)
        allRoots_->setLocationsTitle(localizedString(shown ? "Destinations" : "Locations"));
}

// The base class goes first; what follows only clears up when the selection is no run script. The
// rows are emptied before the last call, which then finds no root and empties and disables the
// lower well too.
void ProSettingsView::updateSettingsForNewSelection() {
    SettingsView::updateSettingsForNewSelection();
    if (!allRoots_) return;
    if (!currRunScript()) {
        allRoots_->setScript(nullptr);
        srcDrop_->setRepresentedRoot(nullptr);
        srcDrop_->setEnabled(false);
        tableViewSelectionDidChange();
    }
}

void ProSettingsView::setupTabsForRunScript(model::RunScript& script) {
    model::Settings* settings = script.settings();
    dropArchive().setEnabled(settings && settings->value(u"archivingEnabled").toBool());
    // A script without an archive root gets one here, so the well below always has a root to show.
    if (!script.archive())
        script.setToOne(u"archive", script.context()->insert(QStringLiteral("Root")));
    dropArchive().setRepresentedRoot(script.archive(), {&script, RootSlot::Kind::Archive, 0});

    insertTab(kFoldersTab, 0);
    insertTab(kSettingsTab, 1);
    insertTab(kArchiveTab, 2);
    insertTab(kRulesTab, 4);
    insertTab(kArchiveRulesTab, 3);
    insertTab(kSafeguardsTab, 6);
    selectRememberedTab(script);

    // The rows must belong to this script before tableViewSelectionDidChange at the end reads the
    // selected root from them.
    if (allRoots_) allRoots_->setScript(&script);
    selectStoredUser();

    model::Root* master = script.masterRoot();
    showDirection(master != nullptr);
    // Animated only when the view is on screen; otherwise the pane jumps to its state.
    showSourcePane(master != nullptr, isVisible());
    srcDrop_->setEnabled(master != nullptr);
    srcDrop_->setRepresentedRoot(master, {&script, RootSlot::Kind::Roots,
                                          master ? master->order() : 0, true});
    srcDrop_->setName(localizedString("Source"));
    tableViewSelectionDidChange();
}

void ProSettingsView::resetDirection() {
    backupCell().setChecked(true);
}

// Tag 0 means backup and any other tag synchronise. The master root is both the script's
// masterRoot and a member of its roots, so both links are made or undone together.
void ProSettingsView::changeBackupDirectionAction(int tag) {
    auto* script = currRunScript();
    if (!script || !allRoots_) return;
    model::Root* master = script->masterRoot();
    // Nothing to do when the script already has the direction asked for: tag 0 with a master root
    // compares true with true, tag 1 without one false with false. Going on would add a second
    // master root or delete a null one.
    if ((tag == 0) == (master != nullptr)) return;
    store::ObjectContext& context = *script->context();
    if (tag == 0) {
        auto* root = context.insertAs<model::Root>(QStringLiteral("Root"));
        store::ordered::append(script, u"roots", root);
        script->setToOne(u"masterRoot", root);
        master = root;
    } else {
        // Both links to the root are cut before it is deleted, and the pointer is cleared so that
        // the steps below see a script without a master root.
        script->setToOne(u"masterRoot", nullptr);
        script->removeFromMany(u"roots", master);
        context.deleteObject(master);
        master = nullptr;
    }
    // Has to come before the source well is set, because the slot given to the well carries the
    // master root's order.
    renormalizeRootOrders();
    showDirection(master != nullptr);
    showSourcePane(master != nullptr, isVisible());
    srcDrop_->setEnabled(master != nullptr);
    srcDrop_->setRepresentedRoot(master, {script, RootSlot::Kind::Roots,
                                          master ? master->order() : 0, true});
    tableViewSelectionDidChange();
    // The roots changed: what the daemon recorded of them says nothing of the next run.
    resetStillpassData();
}

void ProSettingsView::renormalizeRootOrders() {
    if (allRoots_) allRoots_->renormalizeRootOrders();
}

// Gives -1 when nothing is selected or the table has no model; callers pass that on to rootForRow
// and get no root.
int ProSettingsView::selectedRow() const {
    if (!rootsTable_ || !rootsTable_->selectionModel()) return -1;
    const QModelIndexList rows = rootsTable_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

// A row out of range clears the selection, which deleteRootAction uses when it asks for the row
// above the first.
void ProSettingsView::selectRow(int row) {
    if (!rootsTable_->selectionModel()) return;
    if (row < 0 || row >= allRoots_->rowCount()) {
        rootsTable_->selectionModel()->clearSelection();
    } else {
        rootsTable_->selectRow(row);
    }
    // Called even though a changed selection signals by itself: when the same row number stays
    // selected, there is no signal, yet another root may now stand in that row.
    tableViewSelectionDidChange();
}

void ProSettingsView::newRootAction() {
    auto* script = currRunScript();
    if (!script || !allRoots_) return;
    auto* root = script->context()->insertAs<model::Root>(QStringLiteral("Root"));
    store::ordered::append(script, u"roots", root);
    // The insertion is processed and the rows are read again before the count is used. The
    // appended root is then in the last row: with two rows before, the count is 3 and row 2 is
    // selected.
    script->context()->processPendingChanges();
    allRoots_->refresh();
    removeRootButton_->setEnabled(true);
    selectRow(allRoots_->rowCount() - 1);
}

void ProSettingsView::deleteRootAction() {
    auto* script = currRunScript();
    const int row = selectedRow();
    model::Root* root = allRoots_ ? allRoots_->rootForRow(row) : nullptr;
    if (!script || !root) return;
    // The well lets go of the root before it is deleted, so that it isn't left showing an object
    // that is gone.
    destDrop_->setRepresentedRoot(nullptr);
    script->removeFromMany(u"roots", root);
    script->context()->deleteObject(root);
    renormalizeRootOrders();
    // Moves to the row above: deleting row 2 selects row 1, and deleting row 0 asks for row -1,
    // which leaves nothing selected.
    selectRow(row - 1);
}

void ProSettingsView::tableViewSelectionDidChange() {
    // The table's signals are connected before the lower well is made, so a call may come while
    // destDrop_ is still null.
    if (!destDrop_ || !allRoots_) return;
    const int row = selectedRow();
    model::Root* root = allRoots_->rootForRow(row);
    if (!root) {
        destDrop_->setRepresentedRoot(nullptr);
        destDrop_->setEnabled(false);
        destDrop_->setPromptsWhenUnset(true);
        removeRootButton_->setEnabled(false);
        return;
    }
    // The direction only changes the wording here. Names count from one, so row 0 is "Dest. 1" in
    // a backup and "Location 1" otherwise.
    const bool backup = currRunScript() && currRunScript()->masterRoot();
    destDrop_->setEnabled(true);
    destDrop_->setPromptsWhenUnset(false);
    destDrop_->setName(backup ? localizedFormat("Dest. %d", row + 1)
                              : localizedFormat("Location %d", row + 1));
    // The slot takes the root's own order rather than the row, since it names a place among the
    // script's roots. The last value is false here and true for the source well.
    destDrop_->setRepresentedRoot(root,
                                  {currRunScript(), RootSlot::Kind::Roots, root->order(), false});
    removeRootButton_->setEnabled(true);
}

// Receives drops for the inherited wells as well, and leaves those to the base class.
void ProSettingsView::folderDropped(RootWell* well, model::Root* newRoot) {
    if (well != srcDrop_ && well != destDrop_) {
        SettingsView::folderDropped(well, newRoot);
        return;
    }
    const int row = selectedRow();
    allRoots_->refresh();
    // The new root took the replaced one's place, whose row the replacement's own reload left
    // unselected: that row is selected again.
    const int replaced = allRoots_->rowForRoot(newRoot);
    // When the new root has no row in the table, the row selected before the drop is chosen again.
    selectRow(replaced >= 0 ? replaced : row);
}

void ProSettingsView::populateSetUserMenu() {
    const model::Script* script = shell().currentScript();
    std::optional<qint64> stored;
    if (script && script->settings())
        stored = script->settings()->value(u"runAsUser").toLongLong();
    // Clearing also loses the current choice, so callers that need one set it again afterwards.
    // Each item carries its uid as data, and users are found by that, because the text may change
    // from a number to a name.
    runAsUserMenu_->clear();
    for (const RunAsUser& user :
         runAsUsers(users_.passwdPath, users_.loginDefsPath, stored, qint64(::getuid()),
                    [this](qint64 uid) { return accountName(uid); }))
        runAsUserMenu_->addItem(user.name, user.uid);
}

QString ProSettingsView::accountName(qint64 uid) {
    // Asked off the window's thread: the accounts may live in a directory on the network.
    return accountNames_.answer(uid).value_or(std::nullopt).value_or(QString::number(uid));
}

void ProSettingsView::accountNameSeen() {
    // Read before the refill, which empties the menu. The choice is kept by uid because the new
    // names may put it at another index.
    const QVariant chosen = runAsUserMenu_->currentData();
    populateSetUserMenu();
    runAsUserMenu_->setCurrentIndex(runAsUserMenu_->findData(chosen));
}

void ProSettingsView::selectStoredUser() {
    const model::Script* script = shell().currentScript();
    if (!script || !script->settings()) return;
    const qint64 stored = script->settings()->value(u"runAsUser").toLongLong();
    // Filled again when the menu lacks the stored user, or shows it by its uid while its
    // account's name may yet come.
    const int shown = runAsUserMenu_->findData(stored);
    if (shown < 0 || runAsUserMenu_->itemText(shown) == QString::number(stored))
        populateSetUserMenu();
    // Looked up afresh, as a refill may have moved the user since the first lookup.
    runAsUserMenu_->setCurrentIndex(runAsUserMenu_->findData(stored));
}

void ProSettingsView::runAsUserChosen(int index) {
    model::Script* script = shell().currentScript();
    if (!script || !script->settings()) return;
    // When other users aren't allowed, the menu has already changed to the user's choice, so it is
    // put back to the stored user and the setting is left alone.
    if (!mayRunAsOtherUsers()) {
        selectStoredUser();
        resetStillpassData();
        return;
    }
    script->settings()->setValue(u"runAsUser", runAsUserMenu_->itemData(index).toLongLong());
    resetStillpassData();
}

} // namespace vorn::editor
