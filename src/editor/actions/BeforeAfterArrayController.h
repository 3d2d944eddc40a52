#pragma once

#include "editor/base/DescribedRowsController.h"

#include <QPointer>

class QDialog;
class QFileDialog;
class QMenu;
class QPushButton;

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class Action;
class Script;
class Settings;
} // namespace vorn::model

namespace vorn::editor {

class ApplicationChooser;
class DeletingTableView;
class MailActionSheet;
class SoundActionSheet;

// One of a script's two lists of actions, before or after its runs: actions are added by kind
// from a menu, edited in the sheet of their kind, deleted, reordered by dragging, and dragged
// between the two lists. Every list stays numbered 0..n-1 in the order shown.
class BeforeAfterArrayController : public DescribedRowsController {
    Q_OBJECT
public:
    // The add menu's tags: the kind made, and the list it joins.
    enum AddTag : int {
        kAddOpenFile = 0,  // this list; chosen in an open panel
        kAddQuitApp = 1,   // the before list; chosen among the installed applications
        kAddBounce = 2,    // the after list, at once
        kAddPlaySound = 3, // the after list; the sound sheet
        kAddSleep = 4,     // the after list, at once
        kAddShutDown = 5,  // the after list, at once
        kAddMailLog = 7,   // the after list; the mail sheet
    };

    BeforeAfterArrayController(app::AppShell& shell, bool isAfter, QObject* parent = nullptr);
    ~BeforeAfterArrayController() override;

    bool isAfter() const { return isAfter_; }
    // The other list of the same script: rows dragged from its table are taken into this one.
    void setPartner(BeforeAfterArrayController* partner) { partner_ = partner; }
    // The table and buttons this list drives; its sheets open on the table's window.
    void setControls(DeletingTableView* table, QPushButton* editButton, QPushButton* deleteButton);
    // The add menu's items for this list; their data are the tags.
    void fillAddMenu(QMenu& menu) const;
    // The script whose list is shown; nullptr shows none.
    void setScript(model::Script* script);
    model::Settings* settings() const;

    // Makes an action of the tag's kind: kinds without an editor join their list at once, the
    // others once their editor ends with OK. Tags of no kind make nothing.
    void add(int tag);
    // Deletes the first selected action.
    void remove();
    // Edits the first selected action.
    void edit();
    void editAction(model::Action* action);
    // The sheet or panel now open; nullptr when none is.
    QDialog* openSheet() const;

    MailActionSheet& mailSheet() const;
    SoundActionSheet& soundSheet() const;
    ApplicationChooser& applicationChooser() const;
    // The panel that chooses an open action's file or folder, made on the table the first time.
    QFileDialog& openPanel() const;

protected:
    bool validateDrop(const QMimeData* data, int target) const override;
    bool acceptDrop(const QMimeData* data, int target) override;

private:
    QString listKey() const;
    void updateButtons();
    void sheetDidEnd(int returnCode);
    // The action joins its list (before or after as its kind goes), last.
    void joinList(model::Action* action, bool after);

    app::AppShell& shell_;
    const bool isAfter_;
    QPointer<BeforeAfterArrayController> partner_;
    model::Script* script_ = nullptr; // owned by the context
    QPointer<DeletingTableView> table_;
    QPointer<QPushButton> editButton_;
    QPointer<QPushButton> deleteButton_;
    // The sheets open on the table's window and go with the table.
    QPointer<MailActionSheet> mailSheet_;
    QPointer<SoundActionSheet> soundSheet_;
    QPointer<ApplicationChooser> applicationChooser_;
    mutable QPointer<QFileDialog> openPanel_;
    QPointer<QDialog> openSheet_;
    model::Action* editedAction_ = nullptr; // owned by the context
    bool editedJoinsAfter_ = false;
    bool inNewAction_ = false;
};

} // namespace vorn::editor
