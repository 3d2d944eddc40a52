/*
 * Runs the well that shows one root and lets the user replace it. refresh() picks the face from
 * the root's state, then redraws the summary and the encryption button and moves the store watch
 * to the root's context. A dropped or chosen folder is parsed into a chain of roots in the shell's
 * object context. A dropped chain with settings to look at waits in pendingDrop_ while a
 * RootEditor shows it, and editorEnded() then keeps or deletes it; other new roots go straight
 * into place.
 */
#include "editor/roots/RootDropView2.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "app/roots/NamedImages.h"
#include "app/roots/RootDisplay.h"
#include "app/roots/RootsFromPaths.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/base/FolderChooser.h"
#include "editor/base/FolderDrops.h"
#include "editor/roots/ArchiveEncryption.h"
#include "editor/roots/EncryptionController.h"
#include "editor/roots/RootEditor.h"
#include "ui_RootDropView2.h"
#include "widgets/CornerHighlightView.h"
#include "widgets/SmallSystemFont.h"

#include <QApplication>
#include <QDropEvent>

namespace vorn::editor {

bool chainNeedsRootEditor(const model::Root& root) {
    if (root.isKindOf(u"NetworkVolumeRoot")) return true;
    if (root.isKindOf(u"PathRoot") && root.toManyCount(u"containedRoots") > 0) return true;
    // The test looks two levels down. In A > B > C it is true at B whatever kind A is, while A > B
    // alone is true only when A is a PathRoot or a NetworkVolumeRoot.
    for (const model::Root* contained : root.containedRootsArray())
        if (contained->toManyCount(u"containedRoots") > 0) return true;
    return false;
}

namespace {

// The face's first control that takes the keyboard from Tab, focused.
void focusFirstControl(QWidget& face) {
    // The walk ends when the focus chain comes back to the face or leaves it, so no control
    // outside the face is focused. When nothing fits, the focus stays where it was.
    for (QWidget* next = face.nextInFocusChain(); next != &face && face.isAncestorOf(next);
         next = next->nextInFocusChain())
        if (next->isVisibleTo(&face) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
}

} // namespace

RootDropView2::RootDropView2(app::AppShell& shell, QWidget* parent)
    : RootWell(parent), shell_(shell), ui_(std::make_unique<Ui::RootDropView2>()) {
    cornerView_ = new widgets::CornerHighlightView(this);
    auto* content = new QWidget(this);
    ui_->setupUi(content);
    auto* layout = new QVBoxLayout(this);
    // The corner view's accent band runs along the left edge.
    layout->setContentsMargins(22, 4, 6, 12);
    layout->addWidget(content);
    // The corner view is not in the layout: lowered, it stays behind the content, and
    // resizeEvent() gives it the whole area of the well.
    cornerView_->lower();
    setAcceptDrops(true);
    setMinimumHeight(64);

    ui_->encryptionButton->setDelegate(this);
    ui_->editButton->setDelegate(this);
    connect(ui_->editButton, &QAbstractButton::clicked, this, &RootDropView2::openEditPanel);
    connect(ui_->encryptionButton, &QAbstractButton::clicked, this,
            &RootDropView2::toggleEncryption);
    for (QAbstractButton* choose :
         {ui_->chooseFolderButton, ui_->promptChooseButton, ui_->simpleChooseButton})
        connect(choose, &QAbstractButton::clicked, this, &RootDropView2::chooseNewFolder);
    connect(ui_->newListButton, &QAbstractButton::clicked, this, &RootDropView2::editNewList);
    // Comes last because refresh() draws into both the ui_ controls and cornerView_, which must
    // exist by then.
    refresh();
}

RootDropView2::~RootDropView2() {
    // Override cursors form one stack for the whole application. A well destroyed with the pointer
    // still over a button has to take its own off, or the hand would stay; the flag keeps it from
    // popping a cursor it never pushed.
    if (cursorPushed_) QApplication::restoreOverrideCursor();
}

void RootDropView2::setEncryptionController(EncryptionController* controller) {
    encryption_ = controller;
}

void RootDropView2::setFolderChooser(std::function<QString()> chooser) {
    folderChooser_ = std::move(chooser);
}

// The order of the tests matters: a set root wins over everything, and an unset well that prompts
// shows "Prompt" even when it also allows lists.
QString RootDropView2::selectedTabIdentifier() const {
    if (!unset()) return QStringLiteral("Set");
    if (promptsWhenUnset()) return QStringLiteral("Prompt");
    if (allowsListRoots()) return QStringLiteral("Unset");
    return QStringLiteral("Simple");
}

void RootDropView2::refresh() {
    if (!ui_) return;
    const QString face = selectedTabIdentifier();
    ui_->faces->setCurrentWidget(face == QLatin1String("Set")      ? ui_->faceSet
                                 : face == QLatin1String("Prompt") ? ui_->facePrompt
                                 : face == QLatin1String("Unset")  ? ui_->faceUnset
                                                                   : ui_->faceSimple);
    cornerView_->setUnset(unset());
    cornerView_->setDisplayAccent(!displayingPrompt());
    cornerView_->setName(name());
    model::Root* root = representedRoot();
    // A root can be present and still count as unset; its summary is then left empty too.
    if (!root || unset()) {
        ui_->summaryText->setText(app::AttributedText());
    } else if (auto* list = dynamic_cast<model::ItemizedRoot*>(root)) {
        ui_->summaryText->setText(app::AttributedText(list->stringValue()));
    } else {
        ui_->summaryText->setText(app::attributedStringValueWithLeadingIcon(*root, false));
    }
    titleButton(*ui_->editButton, localizedString("Edit"), false);
    showEncryption();
    watchContextOf(root);
    cornerView_->update();
}

// The look decides the icon, the tooltip and whether the button can be pressed. A partly encrypted
// archive shows the open lock and stays switchable; only AllByItsRoots, where the archive's own
// setting changes nothing, is not switchable.
RootDropView2::EncryptionLook RootDropView2::encryptionLook() const {
    const model::Root* root = representedRoot();
    if (!root || !root->toOne(u"archiveOwner"))
        return rootEncrypted() ? EncryptionLook{localizedString("Encrypted"), {}, true, true}
                               : EncryptionLook{localizedString("Not Encrypted"), {}, false, true};
    // An archive shows what it holds, which its roots decide as well as its own setting.
    switch (archiveEncryptionOf(*root)) {
    case ArchiveEncryption::All:
        return {localizedString("Encrypted"), {}, true, true};
    case ArchiveEncryption::AllByItsRoots:
        return {localizedString("Encrypted"),
                localizedString("Copies archived from an encrypted folder stay encrypted."), true,
                false};
    case ArchiveEncryption::Partly:
        return {localizedString("Partly Encrypted"),
                localizedString("Copies archived from an encrypted folder stay encrypted; the "
                                "others are archived unencrypted."),
                false, true};
    case ArchiveEncryption::None:
        // Leaves the switch for the return below, the same look as a plain root that is not
        // encrypted.
        break;
    }
    return {localizedString("Not Encrypted"), {}, false, true};
}

// Kept apart from refresh() so that a change in the store or a switched setting redraws this
// button alone, without touching the face or the summary.
void RootDropView2::showEncryption() {
    ui_->encryptionButton->setVisible(allowsEncryption());
    const EncryptionLook look = encryptionLook();
    ui_->encryptionButton->setIcon(app::namedIcon(look.locked ? QStringLiteral("LockClosed12")
                                                              : QStringLiteral("LockOpen12")));
    ui_->encryptionButton->setIconSize(QSize(12, 12));
    // Where the archive's roots encrypt what it holds, its own setting can't make it plain.
    ui_->encryptionButton->setEnabled(look.switchable);
    ui_->encryptionButton->setToolTip(look.toolTip);
    titleButton(*ui_->encryptionButton, look.title, false);
}

// The buttons' titles: bold and small, underlined while the pointer is over them.
void RootDropView2::titleButton(QAbstractButton& button, const QString& title, bool hover) {
    // The font is built from the well's own each time, not from the button's, so nothing set by an
    // earlier call carries over.
    QFont font = widgets::smallSystemFont(QWidget::font());
    font.setBold(true);
    font.setUnderline(hover);
    button.setFont(font);
    button.setText(title);
}

void RootDropView2::resizeEvent(QResizeEvent* event) {
    cornerView_->setGeometry(rect());
    RootWell::resizeEvent(event);
}

void RootDropView2::mouseHoverOnButton(QAbstractButton* button) {
    if (!isEnabled()) return;
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
    cursorPushed_ = true;
    if (button == ui_->editButton) titleButton(*button, localizedString("Edit"), true);
    if (button == ui_->encryptionButton) titleButton(*button, encryptionLook().title, true);
}

// Unlike the hover-on case this doesn't ask whether the well is enabled: one disabled while the
// pointer was over it must still give the cursor back and lose the underline.
void RootDropView2::mouseHoverOffButton(QAbstractButton* button) {
    if (cursorPushed_) QApplication::restoreOverrideCursor();
    cursorPushed_ = false;
    if (button == ui_->editButton) titleButton(*button, localizedString("Edit"), false);
    if (button == ui_->encryptionButton) titleButton(*button, encryptionLook().title, false);
}

// An empty string means refused, which covers a disabled well as well as a drag without a usable
// folder.
QString RootDropView2::acceptedFolder(QDropEvent* event) const {
    return isEnabled() ? droppedFolder(*event) : QString();
}

void RootDropView2::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void RootDropView2::dragMoveEvent(QDragMoveEvent* event) {
    const bool taken = !acceptedFolder(event).isEmpty();
    cornerView_->setHighlighted(taken);
    if (!taken) {
        event->ignore();
        return;
    }
    // The action is set before accept(), not acceptProposedAction(), which would put the source's
    // proposed action back in its place.
    event->setDropAction(folderDropAction(event->possibleActions()));
    event->accept();
}

void RootDropView2::dragLeaveEvent(QDragLeaveEvent*) {
    cornerView_->setHighlighted(false);
}

void RootDropView2::dropEvent(QDropEvent* event) {
    cornerView_->setHighlighted(false);
    // A disabled well or a source without a usable action is turned away silently. With these
    // tested first, an empty folder below means that the drop itself gave none, and that is worth
    // an alert.
    if (!isEnabled() || folderDropAction(event->possibleActions()) == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    const QString folder = acceptedFolder(event);
    if (folder.isEmpty()) {
        event->ignore();
        shell_.alerts().present({localizedString("Drop failed"),
                                 localizedString("The file/folder selection could not be "
                                                 "completed because the drop failed."),
                                 {localizedString("OK")}});
        return;
    }
    event->setDropAction(folderDropAction(event->possibleActions()));
    event->accept();
    store::ObjectContext* context = shell_.managedObjectContext();
    if (!context) return;
    // rootEncrypted() is read while the old root is still in place, so the new chain is parsed
    // with the setting of the root it replaces.
    userReplaceRoot(app::parseNewPath(folder, true, rootEncrypted(), *context));
}

void RootDropView2::userReplaceRoot(model::Root* newRoot) {
    if (!newRoot) return;
    if (!chainNeedsRootEditor(*newRoot)) {
        replaceWithRoot(newRoot);
        return;
    }
    // Set before the editor is opened: if the save in openEditorOn() fails, editorEnded() finds
    // the chain here and deletes it.
    pendingDrop_ = newRoot;
    openEditorOn(*newRoot);
}

void RootDropView2::chooseNewFolder() {
    store::ObjectContext* context = shell_.managedObjectContext();
    if (!context || !isEnabled()) return;
    // The button chosen from goes with its face once the folder is in place, and the well is
    // disabled for a moment while its row is read again: the keyboard is given back to the
    // well's new face, instead of falling to the window's first control.
    const bool hadKeyboard = isAncestorOf(window()->focusWidget());
    const QString path = folderChooser_ ? folderChooser_() : chooseFolder(this);
    if (path.isEmpty()) return;
    // A chosen folder goes directly into place, without the chainNeedsRootEditor() test that
    // dropped ones go through.
    replaceWithRoot(app::parseNewPath(path, true, rootEncrypted(), *context));
    // The current face is read after the replacement, so the search runs in the face now shown.
    if (hadKeyboard) focusFirstControl(*ui_->faces->currentWidget());
}

void RootDropView2::editNewList() {
    store::ObjectContext* context = shell_.managedObjectContext();
    if (!context || !isEnabled()) return;
    // The list has to be in place first, because openEditPanel() edits whatever root the well
    // represents.
    replaceWithRoot(context->insertAs<model::Root>(QStringLiteral("ItemizedRoot")));
    openEditPanel();
}

void RootDropView2::openEditPanel() {
    if (representedRoot() && isEnabled()) openEditorOn(*representedRoot());
}

// The editor reads the root from the store: it is saved first.
void RootDropView2::openEditorOn(model::Root& root) {
    if (Status saved = shell_.saveAction(); !saved.ok()) {
        shell_.alerts().present({saved.error().description(), QString(), {localizedString("OK")}});
        // Only a dropped chain needs undoing here; a root that already stood in the well is left
        // as it is.
        if (pendingDrop_) editorEnded(nullptr);
        return;
    }
    auto* editor = new RootEditor(root, allowsListRoots(), window());
    editor_ = editor;
    if (folderChooser_) editor->setFolderChooser(folderChooser_);
    // Connected before beginEditPanel(), which can end at once, and emit this signal, when the
    // editor isn't ready.
    connect(editor, &RootEditor::endedWithNewRoot, this, &RootDropView2::editorEnded);
    editor->beginEditPanel();
}

// Runs for each end of an editor, with null after a cancelled or failed edit. The waiting chain is
// taken out of pendingDrop_ first, so a later edit of the well's own root can't act on it again.
void RootDropView2::editorEnded(model::Root* newRoot) {
    model::Root* pending = pendingDrop_;
    pendingDrop_ = nullptr;
    // A dropped chain the editor didn't end with belongs to nobody: it goes.
    if (pending && pending != newRoot) pending->context()->deleteObject(pending);
    // The editor saved through a context of its own, so the objects here still hold their old
    // values. The chain is read again from the top down: for volume > image > folder, the volume
    // is refreshed first, then asked for the image, and so on until the queue is empty.
    if (newRoot && pending == newRoot) {
        store::ObjectContext& context = *newRoot->context();
        QList<model::Root*> chain{newRoot};
        while (!chain.isEmpty()) {
            model::Root* root = chain.takeFirst();
            context.refresh(root, true);
            chain << root->containedRootsArray();
        }
    }
    rootEditorEnded(newRoot);
}

void RootDropView2::toggleEncryption() {
    // Where a controller asks, nothing switches before the user has read what the next run
    // does with the copies already there.
    if (auto* controller = qobject_cast<EncryptionController*>(encryption_)) {
        controller->askToSwitch(this, !rootEncrypted());
        return;
    }
    setRootEncrypted(!rootEncrypted());
}

void RootDropView2::setRootEncrypted(bool encrypted) {
    model::Root* root = representedRoot();
    if (!root) return;
    if (encrypted) {
        const model::RunScript* script = root->owner();
        const model::Settings* settings = script ? script->settings() : nullptr;
        // Encrypting needs a stored password; a root without a script or settings counts as having
        // none. Nothing is switched in that case: the controller, if there is one, is asked to set
        // a password and is handed this well. Switching encryption off skips the test.
        if (!settings || settings->value(u"encryptionPWData").toByteArray().isEmpty()) {
            if (auto* controller = qobject_cast<EncryptionController*>(encryption_))
                controller->setPasswordAction(this);
            return;
        }
    }
    model::recursivelyTraverseRootSettingValueForKey(root, encrypted, QStringLiteral("encrypted"));
    showEncryption();
}

void RootDropView2::watchContextOf(model::Root* root) {
    store::ObjectContext* context = root ? root->context() : nullptr;
    // refresh() comes through here each time, so the early return keeps connections to the same
    // context from piling up; with two, each change would redraw the button twice. A null root
    // ends the watch.
    if (context == watchedContext_) return;
    if (watchedContext_) disconnect(watchedContext_, nullptr, this, nullptr);
    watchedContext_ = context;
    // A change to another root of the script (its encryption) changes what an archive holds.
    if (context)
        connect(context, &store::ObjectContext::objectsDidChange, this,
                [this] { showEncryption(); });
}

} // namespace vorn::editor
