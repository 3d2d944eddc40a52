#pragma once

#include "core/util/Result.h"
#include "engine/items/ItemAction.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace vorn {
class CatalogNode;
namespace fs {
class ItemAttributes;
}
namespace monitor {
class MonitorDataNode;
}
} // namespace vorn

namespace vorn::engine {

class ConcreteItem;
class ItemScript;
class ViewItem;

// Errors of values handed to an item from outside the engine (the preview).
enum ItemErrorCode {
    kItemInvalidAction = 7301,    // an action code outside 0-6
    kItemInvalidRootIndex = 7302, // a root index past the roots, or naming a root without a copy
    kItemTooManyRoots = 7303,     // a script with more roots than an 8-bit index can name
    kItemNameTooLong = 7304,      // a script whose name is longer than an item keeps
    kItemCopiesLetGo = 7305,      // a change to an item whose objects the scan let go
};

// One node of the scan tree: one relative name, seen on every root of a script at once, with
// the action the run takes for it and the statistics of everything below it.
//
// A preview of a million items stays in memory, so an item is one allocation holding its fields,
// its per-root slots, its sizes when its script keeps them, and its name (as the native bytes).
// What only folders need (the children, the counts of actions below) and rare data (details, a
// filtered child list, the view item, monitor-data nodes) live in one side block made on first
// use.
class Item {
public:
    static constexpr int kMaxRoots = kNoRootIndex; // 255 itself means "none"
    // File names are at most 255 bytes; only the top item's (the script's name) can be longer.
    static constexpr std::size_t kMaxNameBytes = UINT16_MAX;
    using Children = std::vector<std::unique_ptr<Item>>;

    // The top item of a script's tree, named after the script. Refuses a script with more than
    // 255 roots or a name longer than kMaxNameBytes.
    static Result<std::unique_ptr<Item>> makeTop(ItemScript& script);
    ~Item();
    // An item and its trailing slots and name are one block of item memory, freed whole.
    static void operator delete(Item* item, std::destroying_delete_t);
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // Appends a child of that name (native bytes, or text encoded as file names are).
    Item& addChild(std::string_view nativeName);
    Item& addChild(const QString& name);
    void reserveChildren(std::size_t count);
    // Frees the children and everything below them (with any filtered list of them): a run
    // lets go of each subtree once it has run.
    void releaseChildren();
    // Frees the children (and everything below them) that the run has nothing to do with: an
    // engine without an application keeps only what it will run.
    void releaseChildrenNotToRun();
    // A child that is not kept in the list: a run that copies a new folder scans, runs and
    // drops its children one at a time.
    std::unique_ptr<Item> makeDetachedChild(std::string_view nativeName);

    // "." for the top item.
    QString name() const;
    // The stored name, also for the top item (the script's name).
    QString displayName() const;
    std::string_view nativeName() const { return {nameData(), nameLength_}; }
    // The path relative to the roots: "" for the top item, "A/B" below.
    QString subpath() const;
    // The same as the file system's bytes: names need not be valid text.
    QByteArray nativeSubpath() const;

    Item* parent() const { return parent_; }
    // Kept by the top item alone.
    ItemScript& script() const;
    int numRoots() const { return numRoots_; }
    const Children& children() const;
    // The children the preview filter keeps, or all children when no filter applies.
    std::vector<Item*> filteredChildren() const;
    // Null (or none given) means no filter applies.
    void setFilteredChildren(std::unique_ptr<std::vector<Item*>> kept);

    // Per-root objects. The root index must be below numRoots(). Null where the root holds no
    // copy, and where the scan let go of the copy's object (see letGoOfConcreteItems).
    ConcreteItem* concreteItem(int root) const;
    void setConcreteItem(int root, std::unique_ptr<ConcreteItem> item);
    const fs::ItemAttributes* attrsOfConcreteItem(int root) const;
    // Whether each root holds the item: a copy let go of counts, as the scan saw it.
    QList<bool> cItemExistenceArray() const;
    // An engine that runs without an application frees the objects of an item it has nothing
    // to do with once it is decided, and the item itself once its folder is scanned: nothing
    // asks for them again, and a folder of a million items would otherwise keep two of them per
    // item until its end. Each root that held a copy remembers only that it did. The item's
    // action can no longer be changed.
    void letGoOfConcreteItems();
    // Whether the object of root's copy was let go of.
    bool letGoOf(int root) const;

    // This item's node of the previous run's catalog, made when missing. The catalog tree owns
    // it; the tree must not drop nodes of names that still have items.
    CatalogNode& catalogNode();
    // The same node, found by the caller among the children of the parent's node under this
    // item's name: the item need not look for it again.
    void setCatalogNode(CatalogNode& node) { catalogNode_ = &node; }
    // Remembers the date in the catalog; the top's remembered date is asked of the script first,
    // so that a run that changes nothing needn't read the catalog's tree for it.
    void setCatalogModDate(const QDateTime& date);

    // The item's monitor-data node on a root; with addIfNeeded, derived from the parent's node
    // (and made in its store when missing). The store owns the nodes.
    monitor::MonitorDataNode* monitorData(int root, bool addIfNeeded);
    // The top item's nodes come from the roots' stores.
    void setMonitorData(int root, monitor::MonitorDataNode* node);
    bool useMonitorData() const { return flags_ & kUseMonitorData; }
    void setUseMonitorData(bool use) { setFlag(kUseMonitorData, use); }
    bool trustMonitorData() const { return flags_ & kTrustMonitorData; }
    void setTrustMonitorData(bool trust) { setFlag(kTrustMonitorData, trust); }
    // A file with other names on some root: it can change through a name in a folder that a
    // run trusting its Stillpass data doesn't list, so every run looks at it.
    bool hasOtherNames() const { return flags_ & kHasOtherNames; }
    void setHasOtherNames(bool other) { setFlag(kHasOtherNames, other); }

    // The engine's choice; the action must be 0-6 and the reason a 16-bit code. Empty details
    // mean none.
    void setAction(int32_t action, int32_t reasonCode, const QVariantMap& details = {});
    int32_t action() const { return action_; }
    int32_t reasonCode() const { return reasonCode_; }
    // A copy of the details with "DetailsReason" set to the reason code.
    QVariantMap reasonDetails() const;
    // Why an item couldn't be looked at, as the user reads it ("Permission denied (13)"): the
    // details' kCauseKey; empty when none is known.
    static const QString kCauseKey;
    QString cause() const;
    uint8_t masterCopyIdx() const { return masterCopyIdx_; }
    // The engine's choice of winning copy: a root index or kNoRootIndex.
    void setMasterCopyIdx(uint8_t root);

    // The user's choices from the preview. Out-of-range values are refused and change nothing.
    Status userSetAction(int32_t action);
    Status userSetMasterCopyIdx(int root);
    bool userDidSetAction() const { return reasonCode_ == kReasonChosenByUser; }
    void getAction(int32_t* action, bool* userDidSet) const;

    // Whether the run must visit the item; a change travels up to the ancestors.
    bool needsToRun() const { return flags_ & kNeedsToRun; }
    void setNeedsToRun(bool needs);
    void recalcNeedsToRun();

    // Statistics of this item and everything below it. The sizes of a tree whose script keeps
    // none read as zero.
    bool keepsSizes() const { return flags_ & kKeepsSizes; }
    std::span<const int64_t> rootSizeDeltas() const;
    int64_t rootSizeDeltaForIndex(int root) const;
    int64_t archSizeDelta() const { return keepsSizes() ? sizes()[kArchived] : 0; }
    uint64_t bytesToBeMoved() const { return keepsSizes() ? uint64_t(sizes()[kMoved]) : 0; }
    std::array<uint32_t, kItemActionCount> actionCounts() const;
    uint32_t countForAction(int32_t action) const;
    quint32 scriptNumPreviewItemsHidden() const;

    // The item's own values, as the statistics calculation fills them (sizes only where kept).
    void setRootSizeDelta(int root, int64_t delta);
    void setArchSizeDelta(int64_t delta) {
        if (keepsSizes()) sizes()[kArchived] = delta;
    }
    void setBytesToBeMoved(uint64_t bytes) {
        if (keepsSizes()) sizes()[kMoved] = int64_t(bytes);
    }
    void setCountForAction(int32_t action, uint32_t count);

    // Add differences to this item and every ancestor.
    void applyRootSizeDeltasDeltas(std::span<const int64_t> deltas);
    void applyArchiveSizeDeltaDelta(int64_t delta);
    void applyBytesToBeMovedDelta(int64_t delta);
    void applyActionCountsDeltas(const std::array<int32_t, kItemActionCount>& deltas);
    // Recomputes this item's statistics and hands the differences to the ancestors.
    void updateStatistics();

    // The preview window's node; kept alive, never called.
    const std::shared_ptr<ViewItem>& viewItem() const;
    void setViewItem(std::shared_ptr<ViewItem> view);

private:
    struct Extra;
    // What only folders need: a leaf never has children and counts itself at most once.
    struct Folder {
        Children children;
        std::array<uint32_t, kItemActionCount> actionCounts{};
    };
    // The one side block of an item, made on first use: a folder's part and the rare data.
    struct Side;
    // The low bits of flags_; the high ones hold the action a leaf was counted as.
    enum Flag : uint8_t {
        kNeedsToRun = 1,
        kUseMonitorData = 2,
        kTrustMonitorData = 4,
        kHasOtherNames = 8,
        // Fixed when the item is made: the whole tree keeps sizes, or none of it does.
        kKeepsSizes = 16,
    };
    static constexpr int kCountedShift = 5;
    // The counts of an item without a folder block: none, or one under the action it was
    // counted as (a leaf counts itself once).
    static constexpr uint8_t kNotCounted = 0x07;
    static_assert(kItemActionCount <= kNotCounted);
    // The sizes, when kept: the archived size, the bytes to be moved, then one delta per root.
    enum SizeSlot { kArchived = 0, kMoved = 1, kRootDeltas = 2 };

    // Makes the item and its trailing slots, sizes and name in one allocation.
    static Item* create(Item* parent, int numRoots, std::string_view name, bool keepsSizes);
    static std::size_t blockSize(int numRoots, std::size_t nameBytes, bool keepsSizes);
    static std::size_t sizeSlots(int numRoots, bool keepsSizes) {
        return keepsSizes ? std::size_t(kRootDeltas + numRoots) : 0;
    }
    Item(Item* parent, int numRoots, std::string_view nativeName, bool keepsSizes) noexcept;
    void setFlag(Flag flag, bool on) {
        flags_ = on ? uint8_t(flags_ | flag) : uint8_t(flags_ & ~flag);
    }
    uint8_t countedAction() const { return uint8_t(flags_ >> kCountedShift); }
    void setCountedAction(uint8_t action) {
        flags_ = uint8_t((flags_ & ((1 << kCountedShift) - 1)) | (action << kCountedShift));
    }
    Extra& extra();
    Folder& folder();
    // Null until the item is a folder.
    Folder* folderOrNull() const;
    void storeActionCounts(const std::array<uint32_t, kItemActionCount>& counts);
    void checkRoot(int root, const char* what) const;
    // What a slot holds for a copy whose object was let go of: never an object's address.
    static ConcreteItem* letGoMark() { return reinterpret_cast<ConcreteItem*>(kLetGoMark); }
    static constexpr std::uintptr_t kLetGoMark = 1;
    bool anyLetGo() const;
    // The user's changes need the objects: refused for an item whose objects were let go of.
    Status refuseIfLetGo() const;

    // The per-root slots, the sizes and the name follow the item in its allocation, in this
    // order.
    std::byte* trailing() const {
        return reinterpret_cast<std::byte*>(const_cast<Item*>(this + 1));
    }
    ConcreteItem** concreteSlots() const { return reinterpret_cast<ConcreteItem**>(trailing()); }
    // Only where sizes are kept.
    int64_t* sizes() const {
        return reinterpret_cast<int64_t*>(trailing() + numRoots_ * sizeof(void*));
    }
    const char* nameData() const {
        return reinterpret_cast<const char*>(trailing() + numRoots_ * sizeof(void*) +
                                             sizeSlots(numRoots_, keepsSizes()) * sizeof(int64_t));
    }

    Item* parent_;
    // The top item's holds the script.
    std::unique_ptr<Side> side_;
    CatalogNode* catalogNode_ = nullptr;
    int16_t reasonCode_ = 0;
    uint16_t nameLength_ = 0;
    int8_t action_ = 0;
    uint8_t masterCopyIdx_ = 0;
    uint8_t numRoots_ = 0;
    uint8_t flags_ = kNotCounted << kCountedShift;
};

} // namespace vorn::engine
