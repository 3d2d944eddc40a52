#include "engine/items/Item.h"
#include "engine/items/ItemScript.h"

#include <vector>

namespace vorn::engine {

namespace {
// Sums wrap as unsigned 64-bit values do, so no overflow is undefined.
int64_t addWrapping(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t subtractWrapping(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) - uint64_t(b));
}
} // namespace

int64_t Item::rootSizeDeltaForIndex(int root) const {
    if (root < 0 || root >= numRoots_)
        throw InternalErrorException("Invalid index passed to rootSizeDeltaForIndex");
    return sizeDeltas()[root];
}

uint32_t Item::countForAction(int32_t action) const {
    if (!isValidItemAction(action))
        throw InternalErrorException("Invalid actionNum passed to countForAction");
    if (folder_) return folder_->actionCounts[std::size_t(action)];
    return countedAction() == action ? 1 : 0;
}

std::array<uint32_t, kItemActionCount> Item::actionCounts() const {
    if (folder_) return folder_->actionCounts;
    std::array<uint32_t, kItemActionCount> counts{};
    if (countedAction() != kNotCounted) counts[countedAction()] = 1;
    return counts;
}

void Item::storeActionCounts(const std::array<uint32_t, kItemActionCount>& counts) {
    if (!folder_) {
        // No counts, or one under a single action, need no folder block.
        int counted = kNotCounted;
        bool single = true;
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
    sizeDeltas()[root] = delta;
}

void Item::setCountForAction(int32_t action, uint32_t count) {
    VORN_ASSERT(isValidItemAction(action), "an action count index must be 0-6");
    auto counts = actionCounts();
    counts[std::size_t(action)] = count;
    storeActionCounts(counts);
}

void Item::applyRootSizeDeltasDeltas(std::span<const int64_t> deltas) {
    VORN_ASSERT(deltas.size() == numRoots_, "size differences come one per root");
    for (Item* item = this; item; item = item->parent_)
        for (int i = 0; i < numRoots_; ++i)
            item->sizeDeltas()[i] = addWrapping(item->sizeDeltas()[i], deltas[i]);
}

void Item::applyArchiveSizeDeltaDelta(int64_t delta) {
    for (Item* item = this; item; item = item->parent_)
        item->archSizeDelta_ = addWrapping(item->archSizeDelta_, delta);
}

void Item::applyBytesToBeMovedDelta(int64_t delta) {
    for (Item* item = this; item; item = item->parent_)
        item->bytesToBeMoved_ += uint64_t(delta);
}

void Item::applyActionCountsDeltas(const std::array<int32_t, kItemActionCount>& deltas) {
    for (Item* item = this; item; item = item->parent_) {
        auto counts = item->actionCounts();
        for (std::size_t i = 0; i < deltas.size(); ++i)
            counts[i] += uint32_t(deltas[i]);
        item->storeActionCounts(counts);
    }
}

void Item::updateStatistics() {
    const std::vector<int64_t> oldSizes(sizeDeltas(), sizeDeltas() + numRoots_);
    const int64_t oldArchive = archSizeDelta_;
    const uint64_t oldMoved = bytesToBeMoved_;
    const auto oldCounts = actionCounts();

    std::fill(sizeDeltas(), sizeDeltas() + numRoots_, 0);
    archSizeDelta_ = 0;
    bytesToBeMoved_ = 0;
    storeActionCounts({});
    script().calculateStatistics(*this);

    if (!parent_) return;
    std::vector<int64_t> sizeDiffs(numRoots_);
    for (int i = 0; i < numRoots_; ++i)
        sizeDiffs[i] = subtractWrapping(sizeDeltas()[i], oldSizes[i]);
    const auto newCounts = actionCounts();
    std::array<int32_t, kItemActionCount> countDiffs{};
    for (std::size_t i = 0; i < countDiffs.size(); ++i)
        countDiffs[i] = int32_t(newCounts[i] - oldCounts[i]);
    parent_->applyRootSizeDeltasDeltas(sizeDiffs);
    parent_->applyArchiveSizeDeltaDelta(subtractWrapping(archSizeDelta_, oldArchive));
    parent_->applyBytesToBeMovedDelta(int64_t(bytesToBeMoved_ - oldMoved));
    parent_->applyActionCountsDeltas(countDiffs);
}

} // namespace vorn::engine
