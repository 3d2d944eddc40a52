/*
 * Keeps each item's size differences and action counts, and carries changes up to its ancestors.
 * updateStatistics remembers the old figures, has the script compute new ones and hands the
 * differences to the parent, whose apply methods add them there and at every level above. Sizes
 * exist only where the item keeps them; counts sit in a folder block or, when there is none, as at
 * most one counted action.
 */
#include "engine/items/Item.h"
#include "engine/items/ItemScript.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vorn::engine {

namespace {
// Sums wrap as unsigned 64-bit values do, so no overflow is undefined.
int64_t addWrapping(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t subtractWrapping(int64_t a, int64_t b) {
    // Wrapping loses nothing here: adding new minus old to a total gives the right result modulo
    // 2^64, even if either step wrapped.
    return int64_t(uint64_t(a) - uint64_t(b));
}
} // namespace

// The span looks straight into the item's own storage, so later writes show through it. Without
// sizes it covers shared zeros, still one per root.
std::span<const int64_t> Item::rootSizeDeltas() const {
    static constexpr std::array<int64_t, kMaxRoots> kNone{};
    return {keepsSizes() ? sizes() + kRootDeltas : kNone.data(), numRoots_};
}

int64_t Item::rootSizeDeltaForIndex(int root) const {
    if (root < 0 || root >= numRoots_)
        throw InternalErrorException("Invalid index passed to rootSizeDeltaForIndex");
    return keepsSizes() ? sizes()[kRootDeltas + root] : 0;
}

uint32_t Item::countForAction(int32_t action) const {
    if (!isValidItemAction(action))
        throw InternalErrorException("Invalid actionNum passed to countForAction");
    if (const Folder* folder = folderOrNull()) return folder->actionCounts[std::size_t(action)];
    return countedAction() == action ? 1 : 0;
}

std::array<uint32_t, kItemActionCount> Item::actionCounts() const {
    if (const Folder* folder = folderOrNull()) return folder->actionCounts;
    std::array<uint32_t, kItemActionCount> counts{};
    // kNotCounted is a marker and must not be used as an index.
    if (countedAction() != kNotCounted) counts[countedAction()] = 1;
    return counts;
}

void Item::storeActionCounts(const std::array<uint32_t, kItemActionCount>& counts) {
    if (!folderOrNull()) {
        // No counts, or one under a single action, need no folder block.
        int counted = kNotCounted;
        bool single = true;
        // With a single 1 at index 2 the loop ends with counted at 2, and all zeros leave
        // kNotCounted; both fit without a block. A count of 2, or a second action, clears single
        // and stops the loop.
        for (int i = 0; i < kItemActionCount && single; ++i) {
            if (counts[i] == 0) continue;
            single = counts[i] == 1 && counted == kNotCounted;
            counted = i;
        }
        if (single) {
            setCountedAction(uint8_t(counted));
            return;
        }
    }
    folder().actionCounts = counts;
}

quint32 Item::scriptNumPreviewItemsHidden() const {
    return script().numPreviewItemsHidden();
}

void Item::setRootSizeDelta(int root, int64_t delta) {
    checkRoot(root, "setRootSizeDelta");
    if (keepsSizes()) sizes()[kRootDeltas + root] = delta;
}

// Changes this item alone; ancestors' totals are not adjusted.
void Item::setCountForAction(int32_t action, uint32_t count) {
    VORN_ASSERT(isValidItemAction(action), "an action count index must be 0-6");
    auto counts = actionCounts();
    counts[std::size_t(action)] = count;
    storeActionCounts(counts);
}

// The walk starts at this item, so a caller whose own figures are already up to date must call it
// on the parent. The sizes check is made once, here, and stands for all ancestors.
void Item::applyRootSizeDeltasDeltas(std::span<const int64_t> deltas) {
    VORN_ASSERT(deltas.size() == numRoots_, "size differences come one per root");
    if (!keepsSizes()) return;
    for (Item* item = this; item; item = item->parent_)
        for (int i = 0; i < numRoots_; ++i)
            item->sizes()[kRootDeltas + i] = addWrapping(item->sizes()[kRootDeltas + i], deltas[i]);
}

void Item::applyArchiveSizeDeltaDelta(int64_t delta) {
    if (!keepsSizes()) return;
    for (Item* item = this; item; item = item->parent_)
        item->sizes()[kArchived] = addWrapping(item->sizes()[kArchived], delta);
}

void Item::applyBytesToBeMovedDelta(int64_t delta) {
    if (!keepsSizes()) return;
    for (Item* item = this; item; item = item->parent_)
        item->sizes()[kMoved] = addWrapping(item->sizes()[kMoved], delta);
}

void Item::applyActionCountsDeltas(const std::array<int32_t, kItemActionCount>& deltas) {
    for (Item* item = this; item; item = item->parent_) {
        auto counts = item->actionCounts();
        // A negative delta works through unsigned wrapping: 5 with a delta of -2 adds 4294967294
        // and gives 3.
        for (std::size_t i = 0; i < deltas.size(); ++i)
            counts[i] += uint32_t(deltas[i]);
        item->storeActionCounts(counts);
    }
}

void Item::updateStatistics() {
    const std::span<const int64_t> sizesNow = rootSizeDeltas();
    // Copied because the span would show the zeros written below instead of the old values.
    const std::vector<int64_t> oldSizes(sizesNow.begin(), sizesNow.end());
    const int64_t oldArchive = archSizeDelta();
    const uint64_t oldMoved = bytesToBeMoved();
    const auto oldCounts = actionCounts();

    // Sizes and counts are cleared before the script fills them, so that figures it leaves unset
    // don't keep their old values.
    if (keepsSizes()) std::fill_n(sizes(), sizeSlots(numRoots_, true), 0);
    storeActionCounts({});
    script().calculateStatistics(*this);

    if (!parent_) return;
    std::vector<int64_t> sizeDiffs(numRoots_);
    for (int i = 0; i < numRoots_; ++i)
        sizeDiffs[i] = subtractWrapping(rootSizeDeltaForIndex(i), oldSizes[i]);
    const auto newCounts = actionCounts();
    std::array<int32_t, kItemActionCount> countDiffs{};
    // An item that moves from one action to another yields -1 for the old and 1 for the new, which
    // shifts one count in each ancestor.
    for (std::size_t i = 0; i < countDiffs.size(); ++i)
        countDiffs[i] = int32_t(newCounts[i] - oldCounts[i]);
    parent_->applyRootSizeDeltasDeltas(sizeDiffs);
    parent_->applyArchiveSizeDeltaDelta(subtractWrapping(archSizeDelta(), oldArchive));
    // The unsigned difference wraps and the cast restores its sign: from 100 down to 40 gives -60.
    parent_->applyBytesToBeMovedDelta(int64_t(bytesToBeMoved() - oldMoved));
    parent_->applyActionCountsDeltas(countDiffs);
}

} // namespace vorn::engine
