#pragma once

#include "app/roots/FreshLooks.h"
#include "editor/roots/ProRootTableView.h"
#include "editor/roots/RootDropView2.h"
#include "editor/settings/RunAsUsers.h"
#include "editor/settings/SettingsView.h"
#include "widgets/KQSplitView.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace vorn::editor {

class EncryptionController;
class ProRootArrayController;

// The settings pane of the Pro edition: any number of roots in a table with Add and Remove,
// a well for the selected root, a well for the master root shown only in backup mode (a backup
// has a master root of its own, also among the roots), a menu of the users the script may run
// as, the "Archive Rules" tab and the password sheet of encrypted roots. The roots' orders stay
// dense, 0..n-1, after every change made here.
class ProSettingsView : public SettingsView {
    Q_OBJECT
public:
    // How long an account's name, or that no account has the uid, stands before the next filling
    // of the run-as menu asks again.
    static constexpr qint64 kAccountNamesFreshMs = 2000;

    // The name the layout of the roots table beside the source well is kept under.
    static inline const QString kRootOptionsLayoutName = QStringLiteral("SettingsPro RootOptions");

    explicit ProSettingsView(app::AppShell& shell, UserDatabase users = {},
                             QWidget* parent = nullptr);
    ~ProSettingsView() override;

    void updateSettingsForNewSelection() override;

    EncryptionController& encryptionController() const { return *cryptController_; }
    RootDropView2& destRootDrop() const { return *destDrop_; }
    RootDropView2& srcDrop() const { return *srcDrop_; }
    ProRootArrayController& allRoots() const { return *allRoots_; }
    ProRootTableView& rootsTable() const { return *rootsTable_; }
    QPushButton& addRootButton() const { return *addRootButton_; }
    QPushButton& removeRootButton() const { return *removeRootButton_; }
    QComboBox& runAsUserMenu() const { return *runAsUserMenu_; }
    widgets::KQSplitView& rootOptionsSplit() const { return *rootOptionsSplit_; }
    // Whether the master root's pane is collapsed.
    bool sourcePaneCollapsed() const;

    // Fills the run-as menu: root, the login users, the stored and the current user.
    void populateSetUserMenu();
    void newRootAction();
    void deleteRootAction();
    void renormalizeRootOrders();
    // Selects backup in the direction cells, nothing else.
    void resetDirection();

protected:
    void setupTabsForRunScript(model::RunScript& script) override;
    void folderDropped(RootWell* well, model::Root* newRoot) override;
    // The direction cells: backup adds a master root of its own, synchronise deletes it.
    void changeBackupDirectionAction(int tag) override;

private:
    void buildRootsArea();
    void showSourcePane(bool shown, bool animate);
    void tableViewSelectionDidChange();
    void runAsUserChosen(int index);
    void selectStoredUser();
    // The account name of a uid the password file doesn't list, found off the window's thread;
    // its uid as text until then (the menu is filled again when the name comes), and while no
    // account has it (asked again at a later filling).
    QString accountName(qint64 uid);
    // Fills the run-as menu again with the names known, keeping its choice.
    void accountNameSeen();
    int selectedRow() const;
    void selectRow(int row);

    UserDatabase users_;
    // After users_, whose account services it asks.
    app::FreshLooks<qint64, std::optional<QString>> accountNames_;
    std::unique_ptr<ProRootArrayController> allRoots_;
    QPointer<ProRootTableView> rootsTable_;
    QPointer<QPushButton> addRootButton_;
    QPointer<QPushButton> removeRootButton_;
    QPointer<RootDropView2> srcDrop_;
    QPointer<RootDropView2> destDrop_;
    QPointer<widgets::KQSplitView> rootOptionsSplit_;
    QPointer<QComboBox> runAsUserMenu_;
    EncryptionController* cryptController_ = nullptr;
    model::Root* selectedBeforeReset_ = nullptr;
};

} // namespace vorn::editor
