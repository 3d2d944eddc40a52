/*
 * Edits a root in a scratch object context over the same store, so that cancelling leaves the
 * store untouched. The dialog has two modes, single folder and list, each with its own root; both
 * roots are kept while the user switches, and the mode in force at the end decides which one
 * counts. On acceptance finishEditing() settles the result and deletes what is left over, the
 * scratch context is saved, and endedWithNewRoot hands out the same root from the original's
 * context, or null. The root must be saved before the editor is built, and listeners must connect
 * before beginEditPanel().
 */
#include "editor/roots/RootEditor.h"

#include "app/roots/PlaceLooks.h"
#include "app/roots/RootsFromPaths.h"
#include "core/auth/Obfuscation.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/Root.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/base/FolderChooser.h"
#include "editor/roots/DmgRootSettingsView.h"
#include "editor/roots/RootListModel.h"
#include "ui_RootEditor.h"

#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QShortcut>

namespace vorn::editor {

RootEditor::RootEditor(model::Root& root, bool allowLists, QWidget* parent)
    : QDialog(parent), originalRoot_(root), allowLists_(allowLists),
      ui_(std::make_unique<Ui::RootEditor>()), listModel_(std::make_unique<RootListModel>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);

    if (auto scratch = store::ObjectContext::create(root.context()->store()); scratch.ok()) {
        scratch_ = std::move(*scratch);
        // What the user changed here wins over what changed in the store meanwhile.
        scratch_->setMergePolicy(store::MergePolicy::ObjectTrumps);
        // The root is looked up by its ID to get the scratch context's own copy. originalRoot_ is
        // only read from here on, never changed; without a copy, originalInScratch_ stays null.
        if (auto fetched = scratch_->existingObjectWithID(root.objectID()); fetched.ok())
            originalInScratch_ = dynamic_cast<model::Root*>(*fetched);
    }
    // Just one of the two roots is filled in at the start; the other is made the first time the
    // user switches to its mode.
    if (originalInScratch_ && originalInScratch_->isKindOf(u"ItemizedRoot")) {
        mode_ = ListOfFolders;
        listRoot_ = originalInScratch_;
    } else {
        singleFolderRoot_ = originalInScratch_;
    }

    ui_->listTable->setModel(listModel_.get());
    listModel_->setListRoot(listRoot_);
    ui_->listTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    ui_->listTable->setColumnWidth(0, 24);
    ui_->listTable->setFolderReceiver([this](const QStringList& paths) {
        for (const QString& path : paths)
            insertPathInList(path);
    });
    connect(ui_->listTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                updateEditingSubviews();
                ui_->listTable->setFocus();
            });
    auto* deleteKey = new QShortcut(QKeySequence::Delete, ui_->listTable);
    // Delete acts only while the table itself has the focus, so the key still edits text in the
    // user name and password fields.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &RootEditor::removeSelectedListItems);

    connect(ui_->chooseButton, &QAbstractButton::clicked, this,
            &RootEditor::chooseNewSingleFolder);
    connect(ui_->addListItemButton, &QAbstractButton::clicked, this, &RootEditor::addListItem);
    connect(ui_->removeListItemButton, &QAbstractButton::clicked, this,
            &RootEditor::removeSelectedListItems);
    connect(ui_->switchModeButton, &QAbstractButton::clicked, this, &RootEditor::toggleEditMode);
    connect(ui_->editContentView, &FolderSelectView::folderSelected, this,
            &RootEditor::selectFolder);
    connect(ui_->serverAutomount, &QAbstractButton::clicked, this, &RootEditor::setAutomount);
    // textEdited reports the user's typing only, so text put into the fields by the code is not
    // written back to a root.
    connect(ui_->serverUsername, &QLineEdit::textEdited, this, &RootEditor::serverTextEdited);
    connect(ui_->serverPassword, &QLineEdit::textEdited, this, &RootEditor::serverTextEdited);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, [this] { closeEditPanel(true); });
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, [this] { closeEditPanel(false); });
    // Both buttons, and Escape, end in finished(), so there is a single place that reports the
    // result.
    connect(this, &QDialog::finished, this, &RootEditor::editPanelDidEnd);
    // The icons and names of places wait for the places to be looked at.
    connect(&app::PlaceLooks::shared(), &app::PlaceLooks::placeSeen, this,
            &RootEditor::drawPlaces);
    updateEditingSubviews();
}

RootEditor::~RootEditor() {
    // The rows and views point into the scratch context: they go first.
    listModel_->setListRoot(nullptr);
    // A view that is already gone reads as null here, and deleting null does nothing.
    for (const QPointer<DmgRootSettingsView>& view : dmgViews_)
        delete view.data();
}

void RootEditor::beginEditPanel() {
    // Ends by the normal path, so the listener still hears endedWithNewRoot, with null, and the
    // dialog still deletes itself.
    if (!isReady()) {
        editPanelDidEnd(QDialog::Rejected);
        return;
    }
    updateEditingSubviews();
    open();
}

void RootEditor::setFolderChooser(std::function<QString()> chooser) {
    folderChooser_ = std::move(chooser);
}

QString RootEditor::switchModeButtonTitle() const {
    if (mode_ == SingleFolder) return localizedString("Switch to list of folders");
    if (mode_ == ListOfFolders) return localizedString("Switch to single folder");
    return {};
}

void RootEditor::toggleEditMode() {
    if (!isReady()) return;
    if (mode_ == SingleFolder) {
        // The list is made once and kept when the user switches back, so its folders are still
        // there on the next switch. The flag tells finishEditing() that an unused list may be
        // deleted; it stays false when the original was a list.
        if (!listRoot_) {
            listRoot_ = scratch_->insertAs<model::Root>(QStringLiteral("ItemizedRoot"));
            weCreatedListRoot_ = true;
            listModel_->setListRoot(listRoot_);
        }
        mode_ = ListOfFolders;
    } else {
        if (!singleFolderRoot_)
            singleFolderRoot_ = scratch_->insertAs<model::Root>(QStringLiteral("Root"));
        mode_ = SingleFolder;
    }
    updateEditingSubviews();
}

void RootEditor::chooseNewSingleFolder() {
    selectFolder(folderChooser_ ? folderChooser_() : chooseFolder(this));
}

void RootEditor::selectFolder(const QString& path) {
    if (path.isEmpty() || !isReady()) return;
    // A folder picked earlier in this dialog is deleted, so after three choices in a row only the
    // last remains. The original is merely let go: deleting it here would delete it in the store
    // at the next save.
    if (singleFolderRoot_ != originalInScratch_) deleteIfMadeHere(singleFolderRoot_);
    singleFolderRoot_ =
        app::parseNewPath(path, true, originalRoot_.encrypted(), *scratch_);
    updateEditingSubviews();
}

void RootEditor::addListItem() {
    const QString path = folderChooser_ ? folderChooser_() : chooseFolder(this);
    if (!path.isEmpty()) insertPathInList(path);
}

bool RootEditor::insertPathInList(const QString& path) {
    if (!listRoot_ || path.isEmpty()) return false;
    model::Root* chain = app::parseNewPath(path, true, originalRoot_.encrypted(), *scratch_);
    const QString completePath = chain->completePath();
    for (const model::Root* row : listRoot_->containedRootsArray())
        if (row->completePath() == completePath) {
            // The complete path is known only once the chain has been built, so a duplicate is
            // found late and its chain has to be deleted again.
            scratch_->deleteObject(chain);
            return false;
        }
    // The count is taken before the chain joins the list. With rows at 0, 1 and 2 the new one gets
    // 3.0 and sorts last; the loop below then numbers all of them from 0 without gaps.
    chain->setValue(u"order", double(listRoot_->toManyCount(u"containedRoots")));
    chain->setToOne(u"containedByRoot", listRoot_);
    const QList<model::Root*> sorted = sortedListMembers(*listRoot_);
    for (int index = 0; index < sorted.size(); ++index)
        sorted[index]->setValue(u"order", double(index));
    if (auto* list = dynamic_cast<model::ItemizedRoot*>(listRoot_)) list->setSaveNames();
    listModel_->reload();
    updateEditingSubviews();
    return true;
}

void RootEditor::removeSelectedListItems() {
    if (mode_ != ListOfFolders || !listRoot_) return;
    const QList<model::Root*> selected = selectedListRows();
    if (selected.isEmpty()) return;
    for (model::Root* row : selected)
        scratch_->deleteObject(row);
    // Closes the gap left by the deleted rows: taking the middle one out of 0, 1, 2 leaves 0 and
    // 2, which become 0 and 1.
    const QList<model::Root*> sorted = sortedListMembers(*listRoot_);
    for (int index = 0; index < sorted.size(); ++index)
        sorted[index]->setValue(u"order", double(index));
    listModel_->reload();
    updateEditingSubviews();
}

QList<model::Root*> RootEditor::selectedListRows() const {
    QList<model::Root*> rows;
    // An index beyond the model's current rows is skipped instead of being read out of range.
    for (const QModelIndex& index : ui_->listTable->selectionModel()->selectedRows())
        if (index.row() < listModel_->rows().size()) rows << listModel_->rows().at(index.row());
    return rows;
}

// Null when nothing is selected in the list. Of several selected rows only the first is returned,
// so the user name and password go to that one, while setAutomount() writes to each selected row
// that has the attribute.
model::Root* RootEditor::editedRoot() const {
    if (mode_ == SingleFolder) return singleFolderRoot_;
    const QList<model::Root*> selected = selectedListRows();
    return selected.isEmpty() ? nullptr : selected.first();
}

bool RootEditor::automount() const {
    if (mode_ == SingleFolder)
        return singleFolderRoot_ && singleFolderRoot_->hasAttribute(u"useAutomount") &&
               singleFolderRoot_->value(u"useAutomount").toBool();
    // The first selected row that knows the attribute answers for all of them: with a plain folder
    // and then a volume set to true, the folder is passed over and the result is true.
    for (const model::Root* row : selectedListRows())
        if (row->hasAttribute(u"useAutomount")) return row->value(u"useAutomount").toBool();
    return false;
}

void RootEditor::setAutomount(bool automount) {
    const QList<model::Root*> roots =
        mode_ == SingleFolder ? QList<model::Root*>{singleFolderRoot_} : selectedListRows();
    // In single folder mode the list may hold a null root, hence the test. Switching automount off
    // only disables the two text fields; what they hold is not cleared.
    for (model::Root* root : roots)
        if (root && root->hasAttribute(u"useAutomount")) root->setValue(u"useAutomount", automount);
    ui_->serverAutomount->setChecked(automount);
    ui_->serverUsername->setEnabled(automount);
    ui_->serverPassword->setEnabled(automount);
}

void RootEditor::serverTextEdited() {
    model::Root* root = editedRoot();
    if (!root || !root->isKindOf(u"NetworkVolumeRoot")) return;
    root->setValue(u"username", ui_->serverUsername->text());
    root->setValue(u"passwordData", auth::obfuscateString(ui_->serverPassword->text()));
}

void RootEditor::closeEditPanel(bool ok) {
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

// Takes the pointer by reference so that the member passed in is nulled too and can't be left
// pointing at a deleted object. The original is never deleted here, only forgotten.
void RootEditor::deleteIfMadeHere(model::Root*& root) {
    if (root && root != originalInScratch_) scratch_->deleteObject(root);
    root = nullptr;
}

// The root the editing ends with, in the scratch context; what the editor made and left
// unused is deleted, so that it never reaches the store without an owner.
model::Root* RootEditor::finishEditing() {
    model::Root* result = nullptr;
    if (mode_ == SingleFolder) {
        result = singleFolderRoot_;
        if (weCreatedListRoot_) deleteIfMadeHere(listRoot_);
        listRoot_ = nullptr;
    } else {
        const QList<model::Root*> members = listRoot_->containedRootsArray();
        if (members.isEmpty()) {
            // A list without folders ends as a fresh plain root, not as an empty list.
            result = scratch_->insertAs<model::Root>(QStringLiteral("Root"));
            if (weCreatedListRoot_) deleteIfMadeHere(listRoot_);
        } else if (listRoot_ == originalInScratch_) {
            // A new list object, so that the well sees a change and puts it in place.
            result = scratch_->insertAs<model::Root>(QStringLiteral("ItemizedRoot"));
            // The members were copied into a list of their own above, so moving them out of the
            // old root doesn't disturb the loop.
            for (model::Root* member : members)
                member->setToOne(u"containedByRoot", result);
        } else {
            result = listRoot_;
        }
        if (singleFolderRoot_ != originalInScratch_) deleteIfMadeHere(singleFolderRoot_);
        singleFolderRoot_ = nullptr;
    }
    // The result takes the position of the root it replaces, whichever branch produced it.
    result->setValue(u"order", originalRoot_.value(u"order"));
    // Whatever the root became, it is encrypted as the root it replaces was.
    model::recursivelyTraverseRootSettingValueForKey(result, originalRoot_.encrypted(),
                                                     QStringLiteral("encrypted"));
    return result;
}

void RootEditor::editPanelDidEnd(int result) {
    // Keeps the end to one signal and one save, even if the dialog finishes again before it is
    // deleted.
    if (ended_) return;
    ended_ = true;
    model::Root* newRoot = nullptr;
    if (result == QDialog::Accepted && isReady()) {
        model::Root* edited = finishEditing();
        listModel_->setListRoot(nullptr);
        if (Status saved = scratch_->save(); !saved.ok()) {
            QString userInfo;
            // The temporary QDebug writes into the string and is finished at the end of this
            // statement, so userInfo is complete when it is logged.
            QDebug(&userInfo) << saved.error().userInfo();
            qWarning("%s", qPrintable(QStringLiteral("Unable to save root editing context: %1, %2")
                                          .arg(saved.error().toString(), userInfo)));
        } else {
            // The edited root lives in the scratch context, which belongs to this dialog; the
            // listener gets the object with the same ID from the original's context instead. After
            // a failed save newRoot stays null, which looks like a cancel to the listener.
            newRoot = dynamic_cast<model::Root*>(
                originalRoot_.context()->objectWithID(edited->objectID()));
        }
    }
    emit endedWithNewRoot(newRoot);
    // Deferred because this runs inside a signal of the dialog itself, which must outlive the
    // handlers still returning.
    deleteLater();
}

} // namespace vorn::editor
