// The blocks the root editor stacks under its top block for the root being edited: the server
// of a network volume, one block per disk image on the way, and the folder itself.
#include "editor/roots/RootEditor.h"

#include "app/roots/RootDisplay.h"
#include "core/auth/Obfuscation.h"
#include "core/model/PathRoot.h"
#include "core/model/Root.h"
#include "core/model/VolumeRoot.h"
#include "core/util/LocalizedString.h"
#include "core/util/PathComponents.h"
#include "editor/roots/DmgRootSettingsView.h"
#include "editor/roots/RootListModel.h"
#include "ui_RootEditor.h"

#include <QItemSelectionModel>

namespace vorn::editor {

namespace {

// Skips the path root that a volume or disk image holds and gives what lies at that path: for a
// share holding the path /a.dmg, which holds a disk image, the result is the disk image. Null when
// either step finds nothing.
model::Root* grandchild(const model::Root* root) {
    const model::Root* child = root ? root->anyContainedRoot() : nullptr;
    return child ? child->anyContainedRoot() : nullptr;
}

} // namespace

QList<DmgRootSettingsView*> RootEditor::dmgViews() const {
    QList<DmgRootSettingsView*> views;
    // The pointers turn null when a view is deleted, so views already gone are left out.
    for (const QPointer<DmgRootSettingsView>& view : dmgViews_)
        if (view) views << view;
    return views;
}

QStringList RootEditor::shownBlocks() const {
    QStringList shown;
    QLayout* blocks = ui_->blocksLayout;
    for (int index = 0; index < blocks->count(); ++index) {
        QWidget* block = blocks->itemAt(index)->widget();
        // Spacers and nested layouts have no widget. isHidden asks about the block itself, so the
        // answer holds even before the sheet is on screen, when isVisible would still be false.
        if (!block || block->isHidden()) continue;
        // The disk images share one layout item, so the names of the views inside stand in its
        // place.
        if (block == ui_->dmgArea) {
            for (DmgRootSettingsView* view : dmgViews())
                shown << view->objectName();
        } else {
            shown << block->objectName();
        }
    }
    return shown;
}

// Takes down all the blocks first and then shows what the mode and the selection ask for, so that
// none lingers from the root edited before.
void RootEditor::updateEditingSubviews() {
    for (QWidget* block : {ui_->folderSelect, ui_->listModeView, ui_->serverPWView, ui_->dmgArea,
                           ui_->folderModeView})
        block->hide();
    for (const QPointer<DmgRootSettingsView>& view : dmgViews_)
        delete view.data();
    dmgViews_.clear();
    // drawPlaces reads these two. Cleared, they keep a late answer about a place from drawing a
    // root whose block is gone.
    serverRoot_ = nullptr;
    folderRoot_ = nullptr;

    ui_->switchModeButton->setText(switchModeButtonTitle());
    // In list mode the button stays even where lists aren't allowed.
    ui_->switchModeButton->setVisible(allowLists_ || mode_ == ListOfFolders);
    if (mode_ == SingleFolder) {
        ui_->folderSelect->show();
        addEditSubviewsForRoot(singleFolderRoot_);
    } else {
        ui_->listModeView->show();
        // With several rows selected the blocks describe the first one; with none, only the list
        // itself is shown.
        const QList<model::Root*> selected = selectedListRows();
        if (!selected.isEmpty()) addEditSubviewsForRoot(selected.first());
    }
    ui_->removeListItemButton->setEnabled(mode_ == ListOfFolders && !selectedListRows().isEmpty());
    adjustSize();
}

// Walks inward from the root, a block for each layer, and ends with the innermost one as the
// folder block. For a share holding /a.dmg with an image in it, the server block comes first, then
// one for the image.
void RootEditor::addEditSubviewsForRoot(model::Root* root) {
    if (!root) return;
    // Counts the blocks shown, the top block being the first. A whole share reaches 2 with its
    // server block, so 2 + 1 > 2 leaves out the folder block below; a whole local volume stays at
    // 1 and gets it.
    int shown = 1;
    model::Root* inner = grandchild(root);
    if (root->isKindOf(u"NetworkVolumeRoot")) {
        showServerBlock(*root);
        ++shown;
    }
    // A path root holds the next volume directly, without the extra layer that grandchild skips.
    if (root->isKindOf(u"PathRoot")) inner = root->anyContainedRoot();
    model::Root* place = root;
    while (inner && inner->isKindOf(u"DiskImageRoot")) {
        // Tells where the image file lies: the bare path when a path root holds it, else the path
        // inside the enclosing volume with that volume's name, as in "/a.dmg on Share".
        const QString location =
            place->isKindOf(u"PathRoot")
                ? place->value(u"path").toString()
                : localizedObjectFormat(
                      "%@ on %@",
                      {place->anyContainedRoot()
                           ? place->anyContainedRoot()->value(u"path").toString()
                           : QString(),
                       place->value(u"volumeName").toString()});
        auto* view = new DmgRootSettingsView(*inner, location, ui_->dmgArea);
        view->setObjectName(QStringLiteral("dmgSettings%1").arg(dmgViews_.size()));
        ui_->dmgAreaLayout->addWidget(view);
        dmgViews_ << view;
        ui_->dmgArea->show();
        ++shown;
        // Moves along with inner, so that the next image's location is worked out against the
        // image it lies in.
        place = inner;
        inner = grandchild(inner);
    }

    // With nothing further inside, the last place passed is the one to describe.
    model::Root* leaf = inner ? inner : place;
    if (leaf->isKindOf(u"VolumeRoot")) {
        const model::Root* child = leaf->anyContainedRoot();
        const QString name = child ? lastPathComponent(child->value(u"path").toString()) : QString();
        const bool named = !name.isEmpty() && name != QLatin1String("/");
        // A whole share under its server block says all there is to say.
        if (!named && shown + 1 > 2) return;
        showFolderBlock(*leaf, true);
        ui_->folderText->setVisible(named);
        ui_->folderSubText->setVisible(named);
        ui_->folderText2->setVisible(!named);
        ui_->folderText->setText(name);
    } else if (leaf->isKindOf(u"PathRoot")) {
        showFolderBlock(*leaf, false);
        ui_->folderText->setText(lastPathComponent(leaf->value(u"path").toString()));
        ui_->folderText->show();
        ui_->folderSubText->show();
        ui_->folderText2->hide();
    }
}

void RootEditor::showFolderBlock(model::Root& root, bool volume) {
    // Both are set before drawPlaces, which reads them now and again at each later redraw.
    folderRoot_ = &root;
    folderOnVolume_ = volume;
    ui_->folderModeView->show();
    drawPlaces();
}

void RootEditor::drawPlaces() {
    // Once the editing ended, the roots it made may be gone.
    if (ended_) return;
    if (folderRoot_) {
        ui_->folderSubText->setText(app::attributedStringValueWithLeadingIcon(*folderRoot_, false));
        ui_->folderText2->setText(folderOnVolume_ ? folderRoot_->stringValue() : QString());
        ui_->folderImage->setPixmap(app::rootIcon(*folderRoot_).scaled(
            32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Without a server block the pointer is null and so is the cast, which skips the icon.
    if (auto* volume = dynamic_cast<model::VolumeRoot*>(serverRoot_))
        ui_->serverImage->setPixmap(app::volumeIcon(*volume).scaled(
            32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void RootEditor::showServerBlock(model::Root& root) {
    serverRoot_ = &root;
    ui_->serverPWView->show();
    ui_->serverTitle->setText(lastPathComponent(root.value(u"volumeName").toString()));
    ui_->serverURL->setText(root.value(u"urlString").toString());
    drawPlaces();
    // The two fields can be edited only with automount on, but stored values show in them either
    // way.
    const bool automount = root.value(u"useAutomount").toBool();
    ui_->serverAutomount->setChecked(automount);
    ui_->serverUsername->setEnabled(automount);
    ui_->serverPassword->setEnabled(automount);
    ui_->serverUsername->setText(root.value(u"username").toString());
    // A missing password and one that can't be read back both show as an empty field.
    const QVariant stored = root.value(u"passwordData");
    ui_->serverPassword->setText(
        stored.isNull() ? QString()
                        : auth::deobfuscateString(stored.toByteArray()).value_or(QString()));
}

} // namespace vorn::editor
