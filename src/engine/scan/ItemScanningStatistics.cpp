/*
 * Adds up what the decided actions would change: the size of each root and of the archive, the
 * bytes to be moved and the number of items per action. Copied and deleted items work out their
 * own figures, while a Directory item sums its children's, so the children have to be done first.
 * Figures are added to what the item already holds, so a second call would count them twice.
 */
#include "core/fs/ItemAttributes.h"
#include "core/model/RunScript.h"
#include "engine/items/ConcreteItem.h"
#include "engine/scan/ItemScanning.h"

namespace vorn::engine {

namespace {
// Unsigned sums wrap where signed overflow would be undefined, and a negative delta cast to
// uint64_t still adds up: plus(10, uint64_t(-3)) is 7.
int64_t plus(int64_t a, uint64_t b) {
    return int64_t(uint64_t(a) + b);
}
int64_t minus(int64_t a, uint64_t b) {
    return int64_t(uint64_t(a) - b);
}
} // namespace

// A missing object counts as 0, so a root without the item gains the full copied size.
uint64_t ItemScanning::sizeOf(const ConcreteItem* object) const {
    const fs::ItemAttributes* attributes = object ? object->attributes() : nullptr;
    return attributes ? attributes->recursiveSize(&script_.rawCancelFlag()) : 0;
}

void ItemScanning::calculateStatistics(Item& item) {
    if (!setup_.interactive) return;
    const auto action = ItemAction(item.action());
    if (item.parent())
        item.setCountForAction(item.action(), item.countForAction(item.action()) + 1);
    switch (action) {
    case ItemAction::Copy: {
        const int source = item.masterCopyIdx();
        if (source >= item.numRoots()) break;
        const uint64_t copied = sizeOf(item.concreteItem(source));
        for (int root = 0; root < item.numRoots(); ++root) {
            if (root == source) continue;
            const ConcreteItem* replaced = item.concreteItem(root);
            const uint64_t old = sizeOf(replaced);
            // With 100 bytes at the source and 30 here, the root's delta grows by 70 and 100 bytes
            // are to be moved; if the old version is archived, the archive grows by 30 and 30 more
            // are moved.
            item.setRootSizeDelta(root, plus(minus(item.rootSizeDeltaForIndex(root), old), copied));
            item.setBytesToBeMoved(item.bytesToBeMoved() + copied);
            if (replaced && replaced->attributes() && shouldArchiveConcreteItem(item, *replaced)) {
                item.setArchSizeDelta(plus(item.archSizeDelta(), old));
                item.setBytesToBeMoved(item.bytesToBeMoved() + old);
            }
        }
        break;
    }
    case ItemAction::Directory:
        for (const auto& child : item.children()) {
            for (int root = 0; root < item.numRoots(); ++root)
                item.setRootSizeDelta(root, plus(item.rootSizeDeltaForIndex(root),
                                                 uint64_t(child->rootSizeDeltaForIndex(root))));
            item.setArchSizeDelta(plus(item.archSizeDelta(), uint64_t(child->archSizeDelta())));
            item.setBytesToBeMoved(item.bytesToBeMoved() + child->bytesToBeMoved());
            // A child's counts include the child itself: a folder of two copied files ends with 2
            // for Copy and 1 for Directory.
            for (int32_t code = 0; code < kItemActionCount; ++code)
                item.setCountForAction(code,
                                       item.countForAction(code) + child->countForAction(code));
        }
        break;
    case ItemAction::Delete:
        for (int root = 0; root < item.numRoots(); ++root) {
            const ConcreteItem* object = item.concreteItem(root);
            if (!object || !object->attributes()) continue;
            const uint64_t size = sizeOf(object);
            item.setRootSizeDelta(root, minus(item.rootSizeDeltaForIndex(root), size));
            if (shouldArchiveConcreteItem(item, *object)) {
                item.setArchSizeDelta(plus(item.archSizeDelta(), size));
                item.setBytesToBeMoved(item.bytesToBeMoved() + size);
            }
        }
        break;
    default:
        break;
    }
}

} // namespace vorn::engine
