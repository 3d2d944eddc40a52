/*
 * Runs one of a script's two action lists, before or after the run: shows its rows, adds, edits
 * and removes actions, and takes rows dragged over from the partner controller's list. Call
 * setControls first, as it makes the sheets, and then setScript. Adding and editing meet in
 * editAction, which opens a sheet and returns; sheetDidEnd later writes the result. Between the
 * two, editedAction_, openSheet_, inNewAction_ and editedJoinsAfter_ hold what is being edited and
 * where a new action belongs.
 */
#include "editor/actions/BeforeAfterArrayController.h"

#include "app/base/AppShell.h"
#include "core/model/Action.h"
#include "core/model/ActionKinds.h"
#include "core/model/MailLogAction.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/LocalizedString.h"
#include "editor/actions/ApplicationChooser.h"
#include "editor/actions/MailActionSheet.h"
#include "editor/actions/SoundActionSheet.h"
#include "editor/base/DeletingTableView.h"
#include "editor/base/MovedRows.h"
#include "widgets/FileOrFolderPanel.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

namespace vorn::editor {

namespace {

const QString kBeforeActions = QStringLiteral("beforeActions");
const QString kAfterActions = QStringLiteral("afterActions");

// The text of a row; an object that isn't an action gets an empty one.
QString describeAction(const store::ManagedObject& object) {
    const auto* action = dynamic_cast<const model::Action*>(&object);
    return action ? action->stringValue() : QString();
}

// Must name the same kinds as the branches of editAction, or the edit button would be enabled for
// an action that opens no sheet.
bool hasEditor(const store::ManagedObject* action) {
    return action &&
           (action->isKindOf(u"OpenFileAction") || action->isKindOf(u"QuitSomeAppAction") ||
            action->isKindOf(u"MailLogAction") || action->isKindOf(u"PlaySoundAction"));
}

} // namespace

BeforeAfterArrayController::BeforeAfterArrayController(app::AppShell& shell, bool isAfter,
                                                       QObject* parent)
    : DescribedRowsController(*shell.managedObjectContext(),
                              isAfter ? localizedString("After the run")
                                      : localizedString("Before the run"),
                              &describeAction, parent),
      shell_(shell), isAfter_(isAfter) {}

BeforeAfterArrayController::~BeforeAfterArrayController() = default;

// This and the next two accessors need setControls to have run, since it makes the sheets they
// dereference.
MailActionSheet& BeforeAfterArrayController::mailSheet() const {
    return *mailSheet_;
}

SoundActionSheet& BeforeAfterArrayController::soundSheet() const {
    return *soundSheet_;
}

ApplicationChooser& BeforeAfterArrayController::applicationChooser() const {
    return *applicationChooser_;
}

QFileDialog& BeforeAfterArrayController::openPanel() const {
    // Made when first needed: a file dialog takes tens of milliseconds to make, and the
    // window is made with one list of actions for each side.
    if (!openPanel_) {
        // The table becomes the panel's parent, so setControls has to come before the first use.
        openPanel_ = new widgets::FileOrFolderPanel(table_);
        openPanel_->setWindowModality(Qt::WindowModal);
        openPanel_->setOption(QFileDialog::ReadOnly);
        openPanel_->setAcceptMode(QFileDialog::AcceptOpen);
        openPanel_->setFileMode(QFileDialog::ExistingFile);
        openPanel_->setLabelText(QFileDialog::Accept, localizedString("Choose"));
        // Connected here, where the panel is made, so the handler is attached just once.
        connect(openPanel_, &QDialog::finished, this, &BeforeAfterArrayController::sheetDidEnd);
    }
    return *openPanel_;
}

QString BeforeAfterArrayController::listKey() const {
    return isAfter_ ? kAfterActions : kBeforeActions;
}

// Null while no script is set; the callers that add or move actions then do nothing.
model::Settings* BeforeAfterArrayController::settings() const {
    return script_ ? script_->settings() : nullptr;
}

// Meant to be called once for each controller: another call would make new sheets and connect
// everything a second time.
void BeforeAfterArrayController::setControls(DeletingTableView* table, QPushButton* editButton,
                                             QPushButton* deleteButton) {
    table_ = table;
    editButton_ = editButton;
    deleteButton_ = deleteButton;
    table->setTableContentController(this);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(table, &QAbstractItemView::doubleClicked, this, &BeforeAfterArrayController::edit);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BeforeAfterArrayController::updateButtons);
    // A model reset clears the selection without a selectionChanged signal, so the buttons need
    // this connection as well.
    connect(this, &QAbstractItemModel::modelReset, this,
            &BeforeAfterArrayController::updateButtons);
    connect(editButton, &QPushButton::clicked, this, &BeforeAfterArrayController::edit);
    connect(deleteButton, &QPushButton::clicked, this, &BeforeAfterArrayController::remove);
    mailSheet_ = new MailActionSheet(shell_.alerts(), table);
    soundSheet_ = new SoundActionSheet(table);
    applicationChooser_ = new ApplicationChooser(table);
    // The list's type is spelled out because the three pointers have different types and none
    // could be deduced.
    for (QDialog* sheet : std::initializer_list<QDialog*>{mailSheet_, soundSheet_, applicationChooser_})
        connect(sheet, &QDialog::finished, this, &BeforeAfterArrayController::sheetDidEnd);
    updateButtons();
}

// Offers the actions that suit this controller's side: opening a file on both, quitting an
// application only before the run, the others only after it.
void BeforeAfterArrayController::fillAddMenu(QMenu& menu) const {
    const struct {
        const char* title;
        int tag;
        bool before;
        bool after;
    } items[] = {{"Open File or Folder…", kAddOpenFile, true, true},
                 {"Quit Application…", kAddQuitApp, true, false},
                 {"Play Sound…", kAddPlaySound, false, true},
                 {"Request Attention", kAddBounce, false, true},
                 {"Mail the Log…", kAddMailLog, false, true},
                 {"Sleep", kAddSleep, false, true},
                 {"Shut Down", kAddShutDown, false, true}};
    for (const auto& item : items) {
        // For the after list, "Quit Application…" has after == false and is skipped; for the
        // before list, "Sleep" is skipped because before == false.
        if (isAfter_ ? !item.after : !item.before) continue;
        QAction* action = menu.addAction(localizedString(item.title));
        action->setData(item.tag);
        // The tag is captured by value, since the table of items is gone by the time the menu
        // entry is triggered.
        connect(action, &QAction::triggered, this,
                [self = const_cast<BeforeAfterArrayController*>(this), tag = item.tag] {
                    self->add(tag);
                });
    }
}

// A null script leaves the controller without settings, and the content is set from null.
void BeforeAfterArrayController::setScript(model::Script* script) {
    script_ = script;
    setContent(settings(), listKey());
}

void BeforeAfterArrayController::updateButtons() {
    if (!table_) return;
    // Only the first selected row counts, here as in edit and remove. A row outside the list
    // yields null, which turns both buttons off.
    const QList<int> rows = table_->selectedRows();
    const store::ManagedObject* selected =
        rows.isEmpty() ? nullptr : arrangedObjects().value(rows.first());
    if (deleteButton_) deleteButton_->setEnabled(selected != nullptr);
    if (editButton_) editButton_->setEnabled(hasEditor(selected));
}

// Does nothing without settings, so the action would stay in no list.
void BeforeAfterArrayController::joinList(model::Action* action, bool after) {
    model::Settings* owner = settings();
    if (!owner) return;
    const QString key = after ? kAfterActions : kBeforeActions;
    // A new member is numbered by the list it joins, whichever list it was made from.
    store::ordered::append(owner, key, action);
}

// Makes the new action before its values are known. Kinds with a sheet wait for sheetDidEnd to put
// them in a list or delete them; the others join the after list at once.
void BeforeAfterArrayController::add(int tag) {
    if (!settings() || !table_) return;
    // Sleep and shut down share one entity and differ by the kind set further down.
    static const QHash<int, QString> kEntities{{kAddOpenFile, QStringLiteral("OpenFileAction")},
                                               {kAddQuitApp, QStringLiteral("QuitSomeAppAction")},
                                               {kAddBounce, QStringLiteral("BounceDockIconAction")},
                                               {kAddPlaySound, QStringLiteral("PlaySoundAction")},
                                               {kAddSleep, QStringLiteral("PowerAction")},
                                               {kAddShutDown, QStringLiteral("PowerAction")},
                                               {kAddMailLog, QStringLiteral("MailLogAction")}};
    const QString entity = kEntities.value(tag);
    // An unknown tag stops here, before anything is inserted into the context.
    if (entity.isEmpty()) return;
    auto* action = context().insertAs<model::Action>(entity);
    inNewAction_ = true;
    switch (tag) {
    case kAddOpenFile:
        // Opening a file is the one sheet action that suits both sides, so it joins the list it
        // was added from.
        editedJoinsAfter_ = isAfter_;
        break;
    case kAddQuitApp:
        editedJoinsAfter_ = false;
        break;
    case kAddPlaySound:
        // Starts with the first sound, so the action already has one when the sheet shows it.
        action->setValue(u"soundName", soundSheet_->firstSound());
        editedJoinsAfter_ = true;
        break;
    case kAddMailLog:
        for (const char16_t* key : {u"from", u"to", u"smtpServer"})
            action->setValue(QStringView(key), QString());
        editedJoinsAfter_ = true;
        break;
    // These kinds have nothing to ask the user, so no sheet opens and the new-action state ends
    // right here.
    default:
        if (tag == kAddSleep) action->setValue(u"kind", int(model::PowerAction::kSleep));
        if (tag == kAddShutDown) action->setValue(u"kind", int(model::PowerAction::kShutDown));
        joinList(action, true);
        inNewAction_ = false;
        context().processPendingChanges();
        rearrangeObjects();
        return;
    }
    editAction(action);
}

// Removes the first selected row alone, even when several are selected.
void BeforeAfterArrayController::remove() {
    if (!table_) return;
    const QList<int> rows = table_->selectedRows();
    if (rows.isEmpty()) return;
    removeObjectsAtArrangedObjectIndexes({rows.first()});
    updateButtons();
}

void BeforeAfterArrayController::edit() {
    if (!script_ || !table_) return;
    const QList<int> rows = table_->selectedRows();
    if (rows.isEmpty()) return;
    if (auto* action = dynamic_cast<model::Action*>(arrangedObjects().value(rows.first()))) {
        // Marks the action as an existing one, so that cancelling the sheet leaves it in place
        // instead of deleting it.
        inNewAction_ = false;
        editAction(action);
    }
}

// Fills the sheet that suits the action's kind and opens it without waiting; the result arrives in
// sheetDidEnd through the finished signal.
void BeforeAfterArrayController::editAction(model::Action* action) {
    if (!action || !table_) return;
    QDialog* sheet = nullptr;
    if (action->isKindOf(u"OpenFileAction")) {
        const QUrl url(action->value(u"url").toString());
        // A URL that isn't a local file, or an empty one, opens the panel with no file chosen from
        // the action.
        if (url.isLocalFile()) openPanel().selectFile(url.toLocalFile());
        sheet = &openPanel();
    } else if (action->isKindOf(u"QuitSomeAppAction")) {
        applicationChooser_->populate(action->value(u"appName").toString());
        sheet = applicationChooser_;
    } else if (action->isKindOf(u"MailLogAction")) {
        mailSheet_->showAction(*action);
        sheet = mailSheet_;
    } else if (action->isKindOf(u"PlaySoundAction")) {
        soundSheet_->showAction(*action);
        sheet = soundSheet_;
    }
    // Power and attention actions have no sheet, so a double click on one ends here.
    if (!sheet) return;
    // Both are set before the sheet opens, because sheetDidEnd tells from them which action and
    // which sheet have finished.
    editedAction_ = action;
    openSheet_ = sheet;
    sheet->open();
}

QDialog* BeforeAfterArrayController::openSheet() const {
    // A sheet that has been closed or destroyed counts as none.
    return openSheet_ && openSheet_->isVisible() ? openSheet_.data() : nullptr;
}

// The one end for all four dialogs. It writes the accepted values into the action, then settles a
// new action by whether anything was written.
void BeforeAfterArrayController::sheetDidEnd(int returnCode) {
    // Taken out and cleared first, so that a further finished signal finds no action and returns.
    model::Action* action = editedAction_;
    QDialog* sheet = openSheet_;
    editedAction_ = nullptr;
    openSheet_ = nullptr;
    if (!action) return;
    bool written = false;
    if (returnCode == QDialog::Accepted) {
        // The panel may never have been made, so the pointer is tested instead of calling
        // openPanel(), which would make it.
        if (openPanel_ && sheet == openPanel_) {
            const QString path = openPanel_->selectedFiles().value(0);
            // Accepting with no path leaves `written` false, and a new action is then dropped as
            // if cancelled.
            if (!path.isEmpty()) {
                const QUrl url = QUrl::fromLocalFile(path);
                if (action->isKindOf(u"OpenFileAction"))
                    action->setValue(u"url", url.toString(QUrl::FullyEncoded));
                written = true;
            }
        } else if (sheet == applicationChooser_) {
            const QString program = applicationChooser_->chosenProgramName();
            // The same goes for the chooser: with no application picked, an existing action keeps
            // its old name.
            if (!program.isEmpty()) {
                action->setValue(u"appName", program);
                written = true;
            }
        } else if (sheet == mailSheet_) {
            mailSheet_->writeAction(*action);
            written = true;
        } else if (sheet == soundSheet_) {
            soundSheet_->writeAction(*action);
            written = true;
        }
    }
    // Adding "Quit Application…" and cancelling deletes the action here, while picking a program
    // puts it in the before list. An edited action is already in its list and needs neither step.
    if (inNewAction_) {
        if (written)
            joinList(action, editedJoinsAfter_);
        else
            context().deleteObject(action);
    }
    inNewAction_ = false;
    context().processPendingChanges();
    rearrangeObjects();
    // A new action may belong to the partner's list, so both are refreshed.
    if (partner_) partner_->rearrangeObjects();
}

// Besides what the base class takes, accepts rows dragged from the partner's table, as long as
// there are settings to move them in.
bool BeforeAfterArrayController::validateDrop(const QMimeData* data, int target) const {
    if (DescribedRowsController::validateDrop(data, target)) return true;
    return partner_ && partner_->tableView() && movedRowsSource(data) == partner_->tableView() &&
           movedRowsOf(data) && settings();
}

// Rows from any source but the partner go to the base class; the partner's are moved between the
// two lists of the same settings.
bool BeforeAfterArrayController::acceptDrop(const QMimeData* data, int target) {
    if (!partner_ || movedRowsSource(data) != partner_->tableView())
        return DescribedRowsController::acceptDrop(data, target);
    const std::optional<QList<int>> rows = movedRowsOf(data);
    model::Settings* owner = settings();
    if (!rows || rows->isEmpty() || !owner) return false;
    // The objects are collected before any is removed, because each removal shifts the rows behind
    // it.
    QList<store::ManagedObject*> moved;
    for (int row : *rows)
        if (store::ManagedObject* action = partner_->arrangedObjects().value(row, nullptr))
            moved.append(action);
    if (moved.isEmpty()) return false;
    const QString theirKey = partner_->listKey();
    // Keeps the place within this list: with three actions, a target of 5 becomes 3 and -1 becomes
    // 0.
    const int at = std::clamp(target, 0, owner->toManyCount(listKey()));
    // Two actions dropped at 1 land at 1 and 2, keeping their order.
    for (int i = 0; i < moved.size(); ++i) {
        owner->removeFromMany(theirKey, moved[i]);
        // Each goes where the drop was, after those before it.
        store::ordered::insert(owner, listKey(), moved[i], at + i);
    }
    // The other list closes the gaps they left.
    store::ordered::renumber(owner, theirKey);
    context().processPendingChanges();
    rearrangeObjects();
    partner_->rearrangeObjects();
    // Selects the moved rows only after the table's rows have been rebuilt, when the positions
    // from `at` onward hold them.
    selectRows(at, int(moved.size()));
    return true;
}

} // namespace vorn::editor
