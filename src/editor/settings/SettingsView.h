#pragma once

#include "app/panes/SettingsPane.h"
#include "core/ipc/Reply.h"
#include "editor/base/DeletingTableView.h"
#include "editor/roots/RootWell.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QScrollArea;
class QTabWidget;

namespace Ui {
class SettingsPro;
}

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class BatchScript;
class Root;
class RunScript;
class Script;
} // namespace vorn::model

namespace vorn::editor {

class BatchMembersView;
class SettingsBindings;

// The settings pane of the main window: the selected script's settings in tabs that depend on
// its kind. A two-root script's direction (backup from a master root, or synchronisation), its
// roots and archive root in wells, running as root and Stillpass are handled here; the other
// settings are controls bound to the script's settings. Every change that makes the daemon's
// record of changes under the script's roots useless ends by asking the daemon to forget it.
//
// Other parts of the editor fill the tabs that are left empty here: the rules, the archive
// rules, the before and after actions, and the schedule's place in the "Settings" tab. They put
// their widgets into the pages below and follow shownScriptChanged.
class SettingsView : public QWidget, public app::SettingsPane {
    Q_OBJECT
public:
    // Tab identifiers.
    static const QString kFoldersTab;
    static const QString kSettingsTab;
    static const QString kArchiveTab;
    static const QString kArchiveRulesTab;
    static const QString kBeforeAndAfterTab;
    static const QString kRulesTab;
    static const QString kSafeguardsTab;
    static const QString kScriptsTab;

    // Makes the pane's root wells; none: wells that show the root and take no drop.
    using WellMaker = std::function<RootWell*(app::AppShell& shell, QWidget* parent)>;

    explicit SettingsView(app::AppShell& shell, WellMaker makeWell = {},
                          QWidget* parent = nullptr);
    ~SettingsView() override;

    QWidget* widget() override { return this; }
    void updateSettingsForNewSelection() override;
    void resetStillpassData() override;
    void queueStatusChanged() override;

    // --- Places other parts of the editor fill ---
    // The page of a tab by its identifier (every tab, shown or not); nullptr for an unknown one.
    QWidget* tabPage(const QString& identifier) const;
    QWidget* rulesTab() const { return tabPage(kRulesTab); }
    QWidget* archiveRulesTab() const { return tabPage(kArchiveRulesTab); }
    QWidget* beforeAndAfterTab() const { return tabPage(kBeforeAndAfterTab); }
    // Inside the "Settings" tab, below the other settings: where the schedule goes.
    QWidget* scheduleSlot() const;
    // Opens the daemon's page of the preferences (Stillpass asked for the daemon); unset: the
    // preferences window as it opens.
    void setDaemonPreferencesOpener(std::function<void()> opener);

    // The script shown; nullptr when none is or it is of the other kind.
    model::RunScript* currRunScript() const { return currRunScript_; }
    model::BatchScript* currBatchScript() const { return currBatchScript_; }

    // --- What the pane shows ---
    QTabWidget& settingsTabs() const;
    // The members of the batch script shown; null before a batch script was.
    BatchMembersView* batchMembers() const;
    // The identifiers of the tabs shown, in order.
    QStringList shownTabs() const;
    QString currentTab() const;
    // Brings the tab to the front, when it is shown.
    void selectTab(const QString& identifier);
    RootWell& dropA() const { return *dropA_; }
    RootWell& dropB() const { return *dropB_; }
    RootWell& dropArchive() const { return *dropArchive_; }
    QAbstractButton& backupCell() const;
    QAbstractButton& synchronizeCell() const;
    QAbstractButton& runAsRoot() const;
    QAbstractButton& stillpassSwitch() const;
    QAbstractButton& archivingSwitch() const;
    // "Backup" or "Synchronization": what the direction-dependent pages show.
    QString directedPage() const;

signals:
    // The pane now shows this script (nullptr: none).
    void shownScriptChanged(vorn::model::Script* script);

protected:
    virtual void setupTabsForRunScript(model::RunScript& script);
    virtual void setupTabsForBatchScript(model::BatchScript& script);
    // A well replaced its root; the archive well's new root becomes the script's archive.
    virtual void folderDropped(RootWell* well, model::Root* newRoot);
    // The direction matrix was clicked: 0 backup, 1 synchronise.
    virtual void changeBackupDirectionAction(int tag);
    virtual void setRunAsUser(bool asRoot);

    app::AppShell& shell() const { return shell_; }
    Ui::SettingsPro& ui() const { return *ui_; }
    RootWell* makeWell(QWidget* parent);
    // Puts the tab in place, when it isn't shown yet.
    void insertTab(const QString& identifier, int index);
    void selectRememberedTab(const model::Script& script);
    // The direction-dependent pages and the direction cells.
    void showDirection(bool backup);
    // Whether this user may have scripts run as someone else; an alert says so when not.
    bool mayRunAsOtherUsers();

private:
    void loadContents();
    void tabChanged(int index);
    void setStillpass(bool on);
    // Whether the daemon runs, as the bus told for the click `ask` on the switch of the script
    // `asked` (only compared: it may be gone).
    void stillpassAnswered(const model::Script* asked, quint64 ask, ipc::Reply<bool> present);
    void archivingChanged(bool on);
    void linkClicked(const QString& link);
    void nameWellsForDirection(bool backup);
    void showScriptMembers(model::BatchScript* batch);
    // The identifier of the tab that a widget of the tab widget holds.
    QString tabIdentifier(QWidget* holder) const;

    app::AppShell& shell_;
    WellMaker wellMaker_;
    std::unique_ptr<Ui::SettingsPro> ui_;
    std::unique_ptr<SettingsBindings> bindings_;
    QButtonGroup* backupDirection_ = nullptr;
    QHash<QString, QWidget*> tabItems_;
    // Each page in the tab widget, inside the scroll area that holds it.
    QHash<QWidget*, QScrollArea*> tabHolders_;
    QHash<QString, QString> tabTitles_;
    QHash<QString, int> selectedTabForScript_;
    bool rebuildingTabs_ = false;
    QPointer<RootWell> dropA_;
    QPointer<RootWell> dropB_;
    QPointer<RootWell> dropArchive_;
    QPointer<BatchMembersView> members_;
    std::function<void()> daemonPreferencesOpener_;
    model::RunScript* currRunScript_ = nullptr;
    model::BatchScript* currBatchScript_ = nullptr;
    // Counts the Stillpass clicks: only the last one's answer counts.
    quint64 stillpassAsks_ = 0;
};

} // namespace vorn::editor
