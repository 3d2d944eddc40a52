/*
 * Shows one root of a script and carries out its replacement in the store. A root from the root
 * editor first has the old tree read again, then takes the common path: it inherits the old root's
 * place or the slot's, the old root is deleted, and the signal tells the settings. Redrawing is
 * separate from this and changes nothing stored. The root is held as a bare pointer, so whoever
 * deletes it elsewhere must give the well another.
 */
#include "editor/roots/RootWell.h"

#include "app/roots/DuplicateVolumeUUIDs.h"
#include "app/roots/PlaceLooks.h"
#include "app/roots/RootDisplay.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "editor/base/AttributedTextView.h"
#include "editor/roots/AutorunRoots.h"

#include <QEvent>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace vorn::editor {

namespace {

// A root hangs on its script either as one of its roots or as its archive; null when neither link
// is set.
model::RunScript* runScriptOwning(const model::Root& root) {
    if (auto* script = root.toOneAs<model::RunScript>(u"rootsOwner")) return script;
    return root.toOneAs<model::RunScript>(u"archiveOwner");
}

} // namespace

RootWell::RootWell(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Queued because a virtual call from the constructor would run this class's refresh, not a
    // subclass's. By the time the event loop runs it, the whole object is built.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    // The root's icons wait for its places to be looked at.
    connect(&app::PlaceLooks::shared(), &app::PlaceLooks::placeSeen, this, [this] { refresh(); });
}

RootWell::~RootWell() = default;

void RootWell::setName(const QString& name) {
    name_ = name;
    refresh();
}

void RootWell::setPromptsWhenUnset(bool prompts) {
    promptsWhenUnset_ = prompts;
    refresh();
}

void RootWell::setAllowsListRoots(bool allows) {
    allowsListRoots_ = allows;
    refresh();
}

void RootWell::setAllowsEncryption(bool allows) {
    allowsEncryption_ = allows;
    refresh();
}

void RootWell::setRepresentedRoot(model::Root* root, const RootSlot& slot) {
    // The slot is taken over even when the root is the same, since its place may have changed.
    slot_ = slot;
    if (root == root_) return;
    root_ = root;
    refresh();
}

bool RootWell::unset() const {
    // An entity named exactly Root is a placeholder for nothing chosen; its subclasses have other
    // names and count as set.
    if (!root_ || root_->entityName() == QLatin1String("Root")) return true;
    return root_->isKindOf(u"ItemizedRoot") && root_->toManyCount(u"containedRoots") == 0;
}

bool RootWell::rootEncrypted() const {
    return root_ && root_->encrypted();
}

void RootWell::replaceWithRoot(model::Root* newRoot) {
    model::Root* oldRoot = root_;
    if (!newRoot || newRoot == oldRoot) return;
    // Found through the old root's owner, which takes precedence over the slot.
    const model::RunScript* script = oldRoot ? runScriptOwning(*oldRoot) : slot_.script;

    if (oldRoot) {
        newRoot->setValue(u"order", oldRoot->value(u"order"));
        // Links that are null are copied too, so a root that wasn't the master makes no master of
        // its successor.
        for (const char16_t* key : {u"archiveOwner", u"masterRootOwner", u"rootsOwner"})
            newRoot->setToOne(key, oldRoot->toOne(key));
    } else {
        attachToSlot(*newRoot);
    }
    // Runs while the old root still exists, as it is deleted just below.
    carryRunOnMountState(script, *newRoot);

    if (oldRoot) oldRoot->context()->deleteObject(oldRoot);
    root_ = newRoot;

    // Follows the deletion, so that the search for duplicates deals with the new root and not the
    // one it replaced.
    if (auto* owner = newRoot->toOneAs<model::RunScript>(u"rootsOwner"))
        app::scrubDuplicateUUIDs(owner);
    else if (auto* archiveOwner = newRoot->toOneAs<model::RunScript>(u"archiveOwner"))
        app::scrubDuplicateUUIDs(archiveOwner);
    newRoot->context()->processPendingChanges();
    refresh();
    emit folderDropped(newRoot);
}

void RootWell::rootEditorEnded(model::Root* newRoot) {
    if (!newRoot) return;
    if (root_) {
        store::ObjectContext& context = *root_->context();
        QList<model::Root*> pending{root_};
        // Keeps a root reached twice from being read twice, which also ends the walk. If a list
        // held A and B and holds B and C after the reading, then A, B and C are each read once.
        QSet<model::Root*> seen;
        while (!pending.isEmpty()) {
            model::Root* root = pending.takeFirst();
            if (seen.contains(root)) continue;
            seen.insert(root);
            // The roots it held before and those it holds now: members the editor moved to
            // a new list learn their new place too.
            pending << root->containedRootsArray();
            context.refresh(root, true);
            pending << root->containedRootsArray();
        }
    }
    replaceWithRoot(newRoot);
    // When the editor hands back the root already shown, replaceWithRoot returns at once, and only
    // this call shows its edited values.
    refresh();
}

// A well that had no root puts the new one where its slot says, so it is never left without
// an owner.
void RootWell::attachToSlot(model::Root& newRoot) const {
    if (!slot_.script) return;
    newRoot.setValue(u"order", slot_.order);
    if (slot_.kind == RootSlot::Kind::Archive) {
        newRoot.setToOne(u"archiveOwner", slot_.script);
        return;
    }
    newRoot.setToOne(u"rootsOwner", slot_.script);
    // The master root is linked twice, as one of the script's roots and as its master.
    if (slot_.master) newRoot.setToOne(u"masterRootOwner", slot_.script);
}

void RootWell::refresh() {
    // The labels are made on the first call, so setters may run before the queued refresh.
    if (!caption_) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(2);
        caption_ = new QLabel(this);
        QFont bold = caption_->font();
        bold.setBold(true);
        caption_->setFont(bold);
        description_ = new AttributedTextView(this);
        layout->addWidget(caption_);
        layout->addWidget(description_);
    }
    caption_->setText(name_);
    if (!root_) {
        description_->setText(app::AttributedText());
    } else if (auto* list = dynamic_cast<model::ItemizedRoot*>(root_)) {
        description_->setText(app::AttributedText(list->stringValue()));
    } else {
        description_->setText(app::attributedStringValueWithLeadingIcon(*root_, false));
    }
}

void RootWell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) refresh();
    QWidget::changeEvent(event);
}

} // namespace vorn::editor
