/*
 * Drives the settings pane: loadContents builds it once, and updateSettingsForNewSelection redraws
 * it for the selected script. The redraw strips the tabs down to one, binds the controls to the
 * script's settings and lets setupTabsForRunScript or setupTabsForBatchScript put back the tabs of
 * its kind. Clicks on the direction, root and Stillpass controls go the other way: they write to
 * the script, then drop its monitor data through resetStillpassData. The flag rebuildingTabs_
 * keeps tab changes made by code from being remembered as the user's, and stillpassAsks_ tells a
 * late answer of the bus from the current one.
 */
#include "editor/settings/SettingsView.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "app/base/LinkedText.h"
#include "app/base/Links.h"
#include "app/base/ScriptsController.h"
#include "app/daemon/MonitorDataReset.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/IpcError.h"
#include "core/model/BatchScript.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "editor/base/DeletingTableView.h"
#include "editor/roots/RootWell.h"
#include "editor/scripts/BatchMembersView.h"
#include "editor/scripts/BatchScriptArrayController.h"
#include "editor/settings/RunAsAuthorization.h"
#include "editor/settings/SettingsBindings.h"
#include "ui_SettingsPro.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <unistd.h>

namespace vorn::editor {

const QString SettingsView::kFoldersTab = QStringLiteral("Folders");
const QString SettingsView::kSettingsTab = QStringLiteral("Settings");
const QString SettingsView::kArchiveTab = QStringLiteral("Archive");
const QString SettingsView::kArchiveRulesTab = QStringLiteral("Archive Rules");
const QString SettingsView::kBeforeAndAfterTab = QStringLiteral("Before & After");
const QString SettingsView::kRulesTab = QStringLiteral("Rules");
const QString SettingsView::kSafeguardsTab = QStringLiteral("Safeguards");
const QString SettingsView::kScriptsTab = QStringLiteral("Scripts");

namespace {

const QString kBackupPage = QStringLiteral("Backup");
const QString kSynchronizationPage = QStringLiteral("Synchronization");
// The longest a click waits for the bus to tell whether the daemon runs.
constexpr int kBusPatienceMs = 1000;

} // namespace

SettingsView::SettingsView(app::AppShell& shell, WellMaker makeWell, QWidget* parent)
    : QWidget(parent), shell_(shell), wellMaker_(std::move(makeWell)),
      ui_(std::make_unique<Ui::SettingsPro>()) {
    // This ends in a first updateSettingsForNewSelection while the object is still under
    // construction, so the virtual setup methods run in this class's version, not a subclass's,
    // and nobody can have connected to shownScriptChanged yet.
    loadContents();
}

SettingsView::~SettingsView() = default;

void SettingsView::loadContents() {
    ui_->setupUi(this);
    const QList<QPair<QString, QWidget*>> pages = {
        {kFoldersTab, ui_->foldersTab},       {kSettingsTab, ui_->settingsTab},
        {kArchiveTab, ui_->archiveTab},       {kArchiveRulesTab, ui_->archiveRulesTab},
        {kBeforeAndAfterTab, ui_->beforeAfterTab}, {kRulesTab, ui_->rulesTab},
        {kSafeguardsTab, ui_->safeguardsTab}, {kScriptsTab, ui_->scriptsTab},
    };
    QTabWidget& tabs = *ui_->settingsTabs;
    // A tab's title is never shortened: where the row is too narrow for them all, it scrolls.
    tabs.setElideMode(Qt::ElideNone);
    tabs.setUsesScrollButtons(true);
    // The keyboard moves between tabs with the arrow keys: Tab goes past the row's scroll arrows.
    for (QToolButton* arrow : tabs.tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);
    for (const auto& [identifier, page] : pages) {
        tabItems_.insert(identifier, page);
        // A page narrower or lower than its content scrolls rather than squeezing its buttons
        // below the size they ask for.
        const int index = tabs.indexOf(page);
        // The title and index are read before removeTab, which takes the page out without deleting
        // it. Putting the holder in at the same index keeps the order of the tabs.
        const QString title = tabs.tabText(index);
        tabs.removeTab(index);
        auto* holder = new QScrollArea();
        holder->setObjectName(page->objectName() + QStringLiteral("Holder"));
        holder->setFrameShape(QFrame::NoFrame);
        holder->setWidgetResizable(true);
        holder->setWidget(page);
        holder->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget turns the page's background filling on, so it has to be turned
        // off after that call, not before.
        page->setAutoFillBackground(false);
        tabs.insertTab(index, holder, title);
        tabHolders_.insert(page, holder);
        // A tab's title would take "&" for a shortcut's mark.
        tabTitles_.insert(identifier, localizedString(identifier.toUtf8().constData())
                                          .replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    // The titles are set in a second pass because tabIdentifier goes from holder to page to
    // identifier and needs both maps filled.
    for (int index = 0; index < tabs.count(); ++index)
        tabs.setTabText(index, tabTitles_.value(tabIdentifier(tabs.widget(index))));
    // Connected only after the tabs were taken out and put back above, so that those index changes
    // don't reach tabChanged.
    connect(ui_->settingsTabs, &QTabWidget::currentChanged, this, &SettingsView::tabChanged);

    backupDirection_ = new QButtonGroup(this);
    // The ids are the tags changeBackupDirectionAction takes: 0 for backup, 1 for synchronization.
    // The group's idClicked isn't emitted by setChecked, so showDirection can check a cell without
    // starting a change of direction.
    backupDirection_->addButton(ui_->backupCell, 0);
    backupDirection_->addButton(ui_->synchronizeCell, 1);
    connect(backupDirection_, &QButtonGroup::idClicked, this,
            [this](int tag) { changeBackupDirectionAction(tag); });

    auto* wells = new QHBoxLayout();
    wells->setContentsMargins(0, 0, 0, 0);
    ui_->rootsAreaLayout->addLayout(wells);
    dropA_ = makeWell(ui_->rootsArea);
    dropB_ = makeWell(ui_->rootsArea);
    wells->addWidget(dropA_);
    wells->addWidget(dropB_);
    dropArchive_ = makeWell(ui_->archiveWellArea);
    ui_->archiveWellAreaLayout->addWidget(dropArchive_);
    dropA_->setName(localizedString("Source"));
    dropB_->setName(localizedString("Dest."));
    dropArchive_->setName(localizedString("Archive"));
    for (RootWell* well : {dropA_.data(), dropB_.data(), dropArchive_.data()}) {
        well->setEnabled(false);
        connect(well, &RootWell::folderDropped, this,
                [this, well](model::Root* root) { folderDropped(well, root); });
    }
    dropArchive_->setAllowsFolderRoots(true);
    dropArchive_->setAllowsListRoots(false);

    // The root and Stillpass switches listen to clicked, which setChecked doesn't emit, so
    // redrawing them writes nothing to the script. The archiving switch listens to toggled
    // instead, so the archive well also follows changes made by code.
    connect(ui_->runAsRoot, &QAbstractButton::clicked, this,
            [this](bool checked) { setRunAsUser(checked); });
    connect(ui_->stillpassSwitch, &QAbstractButton::clicked, this, &SettingsView::setStillpass);
    connect(ui_->archivingSwitch, &QAbstractButton::toggled, this,
            &SettingsView::archivingChanged);

    QLabel* help = ui_->stillpassHelpText;
    // The label shows HTML, so the translated text is escaped, while the link is added after that
    // as markup.
    app::showLinkedText(*help,
                        localizedString("Important: Stillpass should only be enabled when all "
                                        "modifications to the folders are made through this "
                                        "computer. ")
                                .toHtmlEscaped() +
                            app::makeVornLink(localizedString("(More info...)"),
                                              QStringLiteral("help/stillpassreqs")));
    QFont bold = help->font();
    bold.setBold(true);
    bold.setPointSize(11);
    help->setFont(bold);
    help->setAutoFillBackground(false);
    help->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external links on, QLabel would open the link itself and not emit linkActivated, and
    // linkClicked would never run.
    help->setOpenExternalLinks(false);
    connect(help, &QLabel::linkActivated, this, &SettingsView::linkClicked);

    // SettingsBindings looks for its check boxes among the children that exist now, so this must
    // follow setupUi.
    bindings_ = std::make_unique<SettingsBindings>(*this);
    bindings_->setSettings(nullptr);
    updateSettingsForNewSelection();
}

RootWell* SettingsView::makeWell(QWidget* parent) {
    // A maker that returns null falls back to a plain RootWell, so the callers get a well in
    // either case.
    if (wellMaker_)
        if (RootWell* well = wellMaker_(shell_, parent)) return well;
    return new RootWell(parent);
}

QWidget* SettingsView::tabPage(const QString& identifier) const {
    return tabItems_.value(identifier);
}

QWidget* SettingsView::scheduleSlot() const {
    return ui_->scheduleSlot;
}

void SettingsView::setDaemonPreferencesOpener(std::function<void()> opener) {
    daemonPreferencesOpener_ = std::move(opener);
}

QTabWidget& SettingsView::settingsTabs() const {
    return *ui_->settingsTabs;
}

QString SettingsView::tabIdentifier(QWidget* holder) const {
    // Two reverse lookups, from holder to page and from page to identifier. A null or foreign
    // widget falls through both to an empty string, which is what currentTab gives when no tab is
    // shown.
    return tabItems_.key(tabHolders_.key(qobject_cast<QScrollArea*>(holder)));
}

QStringList SettingsView::shownTabs() const {
    QStringList shown;
    for (int index = 0; index < ui_->settingsTabs->count(); ++index)
        shown << tabIdentifier(ui_->settingsTabs->widget(index));
    return shown;
}

QString SettingsView::currentTab() const {
    return tabIdentifier(ui_->settingsTabs->currentWidget());
}

void SettingsView::selectTab(const QString& identifier) {
    // An unknown identifier gives a null holder and a hidden tab has index -1; both leave the
    // current tab as it is.
    if (QScrollArea* holder = tabHolders_.value(tabItems_.value(identifier)))
        if (ui_->settingsTabs->indexOf(holder) >= 0) ui_->settingsTabs->setCurrentWidget(holder);
}

QAbstractButton& SettingsView::backupCell() const {
    return *ui_->backupCell;
}

QAbstractButton& SettingsView::synchronizeCell() const {
    return *ui_->synchronizeCell;
}

QAbstractButton& SettingsView::runAsRoot() const {
    return *ui_->runAsRoot;
}

QAbstractButton& SettingsView::stillpassSwitch() const {
    return *ui_->stillpassSwitch;
}

QAbstractButton& SettingsView::archivingSwitch() const {
    return *ui_->archivingSwitch;
}

QString SettingsView::directedPage() const {
    return ui_->directedSettings->currentWidget() == ui_->directedBackup ? kBackupPage
                                                                         : kSynchronizationPage;
}

void SettingsView::updateSettingsForNewSelection() {
    model::Script* script = shell_.scripts().selection();
    // At most one of the two casts is expected to succeed; without a selection both give null, and
    // the rest of the method takes that as nothing to show.
    currRunScript_ = dynamic_cast<model::RunScript*>(script);
    currBatchScript_ = dynamic_cast<model::BatchScript*>(script);

    // Taking tabs away moves the current index: that is no choice of the user's.
    rebuildingTabs_ = true;
    QTabWidget& tabs = *ui_->settingsTabs;
    QScrollArea* beforeAndAfter = tabHolders_.value(tabItems_.value(kBeforeAndAfterTab));
    // Going from the last tab down keeps the indexes still to be visited valid. "Before & After"
    // stays because both kinds of script show it, and the setup methods count on it being there
    // when they insert the others around it. The removed holders aren't deleted, so insertTab can
    // put them back.
    for (int index = tabs.count() - 1; index >= 0; --index)
        if (tabs.widget(index) != beforeAndAfter) tabs.removeTab(index);
    if (tabs.count() == 0) tabs.addTab(beforeAndAfter, tabTitles_.value(kBeforeAndAfterTab));
    rebuildingTabs_ = false;

    bindings_->setSettings(script ? script->settings() : nullptr);
    if (currRunScript_) {
        setupTabsForRunScript(*currRunScript_);
    } else {
        if (!currBatchScript_)
            for (RootWell* well : {dropA_.data(), dropB_.data(), dropArchive_.data()}) {
                well->setRepresentedRoot(nullptr);
                well->setEnabled(false);
            }
        if (currBatchScript_) setupTabsForBatchScript(*currBatchScript_);
    }
    // Passing null for any other selection empties the hold of an existing member list on the
    // batch script shown before.
    showScriptMembers(currBatchScript_);

    const model::Settings* settings = script ? script->settings() : nullptr;
    ui_->runAsRoot->setEnabled(settings != nullptr);
    // A stored uid of 0 stands for root, so the switch is on just for that value: 0 gives on, 1000
    // gives off.
    ui_->runAsRoot->setChecked(settings && settings->value(u"runAsUser").toLongLong() == 0);
    ui_->stillpassSwitch->setEnabled(settings != nullptr);
    ui_->stillpassSwitch->setChecked(settings && settings->value(u"useMonitorData").toBool());
    // Emitted last, so that listeners filling the pages find the tabs, wells and current script
    // pointers already set for this script.
    emit shownScriptChanged(script);
}

void SettingsView::setupTabsForRunScript(model::RunScript& script) {
    const bool archiving = script.settings() && script.settings()->value(u"archivingEnabled").toBool();
    dropA_->setEnabled(true);
    dropB_->setEnabled(true);
    dropArchive_->setEnabled(archiving);

    model::Root* first = nullptr;
    model::Root* second = nullptr;
    // A root's order decides its well: 0 goes to A, 1 to B. If two roots share an order the first
    // one met is kept, and a missing one leaves null for its well.
    for (model::Root* root : script.rootsArray()) {
        if (root->order() == 0 && !first) first = root;
        if (root->order() == 1 && !second) second = root;
    }
    // A script with a master root is a backup; without one it synchronizes. Only the slot of well
    // A carries this flag, since the root of order 0 is the one changeBackupDirectionAction makes
    // the master.
    const bool backup = script.masterRoot() != nullptr;
    dropA_->setRepresentedRoot(first, {&script, RootSlot::Kind::Roots, 0, backup});
    dropB_->setRepresentedRoot(second, {&script, RootSlot::Kind::Roots, 1, false});
    dropArchive_->setRepresentedRoot(script.archive(), {&script, RootSlot::Kind::Archive, 0});
    showDirection(backup);

    // "Before & After" is the one tab present here. The first three inserts push it to index 3,
    // which is why "Rules" goes to 4 and "Safeguards" to 5. Changing one index or the order of
    // these calls changes the row.
    insertTab(kFoldersTab, 0);
    insertTab(kSettingsTab, 1);
    insertTab(kArchiveTab, 2);
    insertTab(kRulesTab, 4);
    insertTab(kSafeguardsTab, 5);
    // Comes after the inserts because what is remembered is an index, which has to exist before it
    // can be selected.
    selectRememberedTab(script);
}

void SettingsView::setupTabsForBatchScript(model::BatchScript& script) {
    insertTab(kScriptsTab, 0);
    selectRememberedTab(script);
}

void SettingsView::insertTab(const QString& identifier, int index) {
    QScrollArea* holder = tabHolders_.value(tabItems_.value(identifier));
    QTabWidget& tabs = *ui_->settingsTabs;
    if (!holder || tabs.indexOf(holder) >= 0) return;
    // Inserting at or before the current tab shifts the current index, and QTabWidget reports that
    // as a change. The flag makes tabChanged ignore it.
    rebuildingTabs_ = true;
    tabs.insertTab(index, holder, tabTitles_.value(identifier));
    rebuildingTabs_ = false;
}

void SettingsView::selectRememberedTab(const model::Script& script) {
    // The choice is kept by script uuid, for as long as this view lives. An unseen script starts
    // at 0, and an index past the end, such as 4 in a row of two tabs, also falls back to 0
    // without overwriting what was remembered.
    const int index = selectedTabForScript_.value(script.uuid(), 0);
    rebuildingTabs_ = true;
    ui_->settingsTabs->setCurrentIndex(index < ui_->settingsTabs->count() ? index : 0);
    rebuildingTabs_ = false;
}

void SettingsView::tabChanged(int index) {
    // The index is -1 when the last tab has gone, which is nothing to remember.
    if (rebuildingTabs_ || index < 0) return;
    if (const model::Script* script = shell_.scripts().selection())
        selectedTabForScript_.insert(script->uuid(), index);
}

void SettingsView::showDirection(bool backup) {
    (backup ? ui_->backupCell : ui_->synchronizeCell)->setChecked(true);
    ui_->directedSettings->setCurrentWidget(backup ? ui_->directedBackup
                                                   : ui_->directedSynchronization);
    ui_->safeguardViews->setCurrentWidget(backup ? ui_->safeguardsBackup
                                                 : ui_->safeguardsSynchronization);
    nameWellsForDirection(backup);
}

void SettingsView::nameWellsForDirection(bool backup) {
    dropA_->setAllowsFolderRoots(true);
    // An itemized list is accepted only as the source of a backup. When synchronizing, neither
    // well takes one, which is why changeBackupDirectionAction replaces such a root before it
    // switches.
    dropA_->setAllowsListRoots(backup);
    dropB_->setAllowsFolderRoots(true);
    dropB_->setAllowsListRoots(false);
    dropA_->setName(localizedString(backup ? "Source" : "Folder A"));
    dropB_->setName(localizedString(backup ? "Dest." : "Folder B"));
}

void SettingsView::folderDropped(RootWell* well, model::Root* newRoot) {
    // Only the archive well is handled here. Its root is given order 0 and becomes the script's
    // archive; a null root or a pane without a run script changes nothing.
    if (well != dropArchive_ || !newRoot) return;
    model::RunScript* script = currRunScript_;
    if (!script) return;
    newRoot->setValue(u"order", 0.0);
    script->setToOne(u"archive", newRoot);
}

void SettingsView::changeBackupDirectionAction(int tag) {
    auto* script = dynamic_cast<model::RunScript*>(shell_.currentScript());
    if (!script) return;
    model::Root* first = nullptr;
    for (model::Root* root : script->rootsArray())
        if (root->order() == 0) {
            first = root;
            break;
        }

    if (tag != 0) {
        // An itemized root can't be kept when synchronizing, so the user is asked before anything
        // in the script is touched. Answer 0 is the OK button; every other answer cancels.
        if (first && first->isKindOf(u"ItemizedRoot")) {
            const int answer = shell_.alerts().present(
                {QString(),
                 localizedString("Itemized lists are not supported in synchronize mode. "
                                 "Pressing OK will reset Folder A."),
                 {localizedString("OK"), localizedString("Cancel")}});
            if (answer != 0) {
                // The click has already checked the synchronize cell. Queuing the return to the
                // backup cell lets the click finish first, and as setChecked doesn't emit
                // idClicked, this method isn't entered again.
                QMetaObject::invokeMethod(
                    this, [this] { ui_->backupCell->setChecked(true); }, Qt::QueuedConnection);
                return;
            }
            if (dropA_->representedRoot() == first)
                dropA_->replaceWithRoot(
                    script->context()->insertAs<model::Root>(QStringLiteral("Root")));
        }
        // Clearing the master root is what makes the script synchronize: setupTabsForRunScript
        // reads the direction from it at the next redraw.
        script->setToOne(u"masterRoot", nullptr);
        showDirection(false);
        // The root stays the same. It is set again to give the well a slot whose last field
        // matches the new direction.
        dropA_->setRepresentedRoot(dropA_->representedRoot(),
                                   {script, RootSlot::Kind::Roots, 0, false});
    } else {
        if (first) script->setToOne(u"masterRoot", first);
        showDirection(true);
        dropA_->setRepresentedRoot(dropA_->representedRoot(),
                                   {script, RootSlot::Kind::Roots, 0, true});
    }
    // Reached after a change in either direction, but not after a cancelled one, which leaves the
    // script and its monitor data alone.
    resetStillpassData();
}

bool SettingsView::mayRunAsOtherUsers() {
    // The right is asked for at each call rather than remembered, so a change to the auth file
    // counts from the next click.
    if (userMayRunScriptsAsOthers()) return true;
    shell_.alerts().present(
        {localizedString("You are not authorized to run scripts as other users"),
         localizedString("An administrator can configure which users have this capability in "
                         "Vorn's security preferences."),
         {localizedString("OK")}});
    return false;
}

void SettingsView::setRunAsUser(bool asRoot) {
    model::Script* script = shell_.currentScript();
    if (!script || !script->settings()) return;
    if (asRoot) {
        if (!mayRunAsOtherUsers()) {
            // The click has already turned the switch on, so a refusal has to turn it off again.
            // The script's runAsUser isn't written.
            ui_->runAsRoot->setChecked(false);
            resetStillpassData();
            return;
        }
        script->settings()->setValue(u"runAsUser", qint64(0));
    } else {
        // Switching root off stores the effective uid of this process. For a user with uid 1000
        // that writes 1000, and the switch then shows off at the next redraw.
        script->settings()->setValue(u"runAsUser", qint64(::geteuid()));
    }
    resetStillpassData();
}

void SettingsView::archivingChanged(bool on) {
    // The archive well needs both the switch and a run script on show, so a toggle while a batch
    // script or nothing is selected leaves it disabled.
    dropArchive_->setEnabled(on && currRunScript_);
}

void SettingsView::setStillpass(bool on) {
    model::Script* script = shell_.currentScript();
    if (!script || !script->settings()) return;
    // Counted before the switch-off branch, so that turning Stillpass off also cancels a pending
    // question. Click on is 1 and click off is 2; when the answer to 1 arrives, it no longer
    // matches and is dropped.
    const quint64 ask = ++stillpassAsks_;
    if (!on) {
        script->settings()->setValue(u"useMonitorData", false);
        resetStillpassData();
        return;
    }
    // Whether the daemon runs is asked of the bus without waiting: a bus slow to answer never
    // holds the window.
    ipc::vorndMonitorService(kBusPatienceMs)
        .isPresentAsync(this, [this, script, ask](ipc::Reply<bool> present) {
            stillpassAnswered(script, ask, std::move(present));
        });
}

void SettingsView::stillpassAnswered(const model::Script* asked, quint64 ask,
                                     ipc::Reply<bool> present) {
    // Clicked again or another script shown since: the answer is about nothing on show.
    model::Script* script = shell_.currentScript();
    // The count catches a newer click, and comparing the scripts catches a new selection made
    // without one. The pointer asked is never followed.
    if (ask != stillpassAsks_ || !script || script != asked || !script->settings()) return;
    model::Settings& settings = *script->settings();
    // A missing bus isn't treated as a failure to find out: it counts as the daemon not running
    // and goes on to the offer below. Other errors, such as a bus that doesn't answer in time,
    // leave the stored setting as it was.
    if (!present.ok() && !ipc::isIpcError(present.error(), ipc::kNoBus)) {
        // No news: the switch shows what the script holds.
        logMessage(QStringLiteral("Couldn't tell whether the helper runs: %1")
                       .arg(present.error().toString()));
        ui_->stillpassSwitch->setChecked(settings.value(u"useMonitorData").toBool());
        return;
    }
    const bool useMonitorData = present.ok() && present.value();
    if (!useMonitorData) {
        const int answer = shell_.alerts().present(
            {QString(),
             localizedString("Vorn Helper is required for Stillpass. Do you wish to install it?"),
             {localizedString("Yes"), localizedString("No")}});
        // Answering Yes only opens the preferences. The setting is still stored as off below,
        // since the daemon wasn't running when asked, so the user has to click the switch again
        // afterwards.
        if (answer == 0) {
            if (daemonPreferencesOpener_)
                daemonPreferencesOpener_();
            else
                shell_.showPrefsWindow();
        }
    }
    // The pane may have been drawn again meanwhile, from what the script held then.
    ui_->stillpassSwitch->setChecked(useMonitorData);
    settings.setValue(u"useMonitorData", useMonitorData);
    resetStillpassData();
}

void SettingsView::resetStillpassData() {
    // Without a current script there is nothing to forget, so callers needn't check for one.
    if (const model::Script* script = shell_.currentScript()) app::forgetMonitorData(*script);
}

void SettingsView::linkClicked(const QString& link) {
    shell_.handleInternalURL(QUrl(link));
}

BatchMembersView* SettingsView::batchMembers() const {
    return members_;
}

void SettingsView::queueStatusChanged() {
    if (members_) members_->members().queueStatusChanged();
}

void SettingsView::showScriptMembers(model::BatchScript* batch) {
    // The list is made when the first batch script is shown and a managed object context exists,
    // then reused. Until then members_ is null, which batchMembers passes on and
    // queueStatusChanged checks for. The "Scripts" page is its parent and so owns it.
    if (!members_) {
        if (!batch || !shell_.managedObjectContext()) return;
        members_ = new BatchMembersView(shell_, ui_->scriptsTab);
        ui_->scriptsTab->layout()->addWidget(members_);
    }
    members_->setBatchScript(batch);
}

} // namespace vorn::editor
