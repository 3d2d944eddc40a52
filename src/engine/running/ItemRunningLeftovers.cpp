#include "engine/running/ItemRunning.h"

#include "core/util/Log.h"
#include "core/util/NameBytes.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/Descriptors.h"
#include "engine/running/ItemRunContext.h"
#include "engine/scan/ScanLeftovers.h"

namespace vorn::engine {

namespace {

// The folder at a subpath below a root's object, never through a link.
std::unique_ptr<ConcreteItem> folderAt(ConcreteItem& top, const QByteArray& subpath) {
    std::unique_ptr<ConcreteItem> step;
    ConcreteItem* at = &top;
    for (const QByteArray& name : subpath.split('/')) {
        if (name.isEmpty()) continue;
        Result<std::unique_ptr<ConcreteItem>> child =
            at->concreteChildNamed(std::string_view(name.constData(), size_t(name.size())), false);
        if (!child || !*child) return nullptr;
        step = std::move(child).value();
        at = step.get();
    }
    if (step) return step;
    if (!top.concreteRoot()) return nullptr;
    Result<std::unique_ptr<ConcreteItem>> same =
        ConcreteItem::make(*top.concreteRoot(), std::string(top.relativePath()));
    return same ? std::move(same).value() : nullptr;
}

} // namespace

void ItemRunning::clearLeftovers(Item& top, const std::vector<ScanLeftover>& leftovers) {
    for (const ScanLeftover& leftover : leftovers) {
        ConcreteItem* rootObject =
            leftover.root < top.numRoots() ? top.concreteItem(leftover.root) : nullptr;
        std::unique_ptr<ConcreteItem> folder =
            rootObject ? folderAt(*rootObject, leftover.folder) : nullptr;
        if (!folder || !folder->concreteRoot()) continue;
        Result<std::unique_ptr<ConcreteItem>> object = ConcreteItem::make(
            *folder->concreteRoot(), joinRelative(folder->relativePath(), leftover.name));
        if (!object) continue; // gone already
        triedWriting_ = true;
        // A set-aside object's own name isn't known once its record is gone: it may be the only
        // old version, so it stays for the user.
        if (leftover.kind == LeftoverKind::SetAside) {
            logMessage(QStringLiteral("Left %1, set aside by an interrupted run, in place")
                           .arg((*object)->path()));
            continue;
        }
        if (folder->concreteRoot()->unmendedReplacements) {
            logMessage(QStringLiteral("Left the leftover %1 of an interrupted run in place: a "
                                      "replacement on its root couldn't be mended")
                           .arg((*object)->path()));
            continue;
        }
        // It may be an old version that an interrupted run had replaced: with archiving on it
        // is kept there, as the run would have kept it.
        Status cleared = Status();
        if (archivingEnabled_) {
            Result<std::unique_ptr<ConcreteItem>> archive =
                context_.archiveSubfolder(leftover.folder, leftover.root);
            if (!archive)
                cleared = archive.error();
            else if (*archive)
                cleared = (*archive)->mergeInCItem(**object, leftover.name);
        } else {
            cleared = (*object)->deleteObject();
        }
        if (!cleared)
            logMessage(QStringLiteral("Couldn't clear the leftover %1 of an interrupted run: %2")
                           .arg((*object)->path(), cleared.error().toString()));
    }
}

} // namespace vorn::engine
