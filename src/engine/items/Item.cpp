/*
 * Builds and keeps the tree of items that a script works on. An item lives in one block with its
 * per-root slots and its name behind it, and a side block is added only for children or rare data.
 * The top item alone holds the script, so items below walk up to reach it. Children are owned by
 * their parent, and copies by their slot, which is null, an object or the mark for a copy that was
 * let go. A change of action sets the needs-to-run flag, which then travels up through the
 * parents.
 */
#include "engine/items/Item.h"

#include "core/catalog/CatalogNode.h"
#include "core/fs/ItemAttributes.h"
#include "core/monitor/FSMonitorData.h"
#include "core/util/NameBytes.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/ItemMemory.h"
#include "engine/items/ItemScript.h"
#include "engine/items/ViewItem.h"

#include <cstring>
#include <new>

namespace vorn::engine {

namespace {
const QString kDetailsReasonKey = QStringLiteral("DetailsReason");
} // namespace

// Data few items have: kept apart so that a plain item stays small.
struct Item::Extra {
    // Set by makeTop on the top item, where script() reads it.
    ItemScript* script = nullptr;
    QVariantMap details;
    // Points to items that the folder's children own. Null means no filter; an empty list means
    // that no child passes it.
    std::unique_ptr<std::vector<Item*>> filteredChildren;
    std::shared_ptr<ViewItem> view;
    // One slot per root; only items below which changes were recorded have nodes.
    std::unique_ptr<monitor::MonitorDataNode*[]> monitorNodes;
};

// A folder's side block is its children's: one per folder, so the rare data costs it nothing
// worth counting, and a leaf, which has one only for rare data, keeps one pointer for both.
struct Item::Side {
    Folder folder;
    // Needed because a leaf can have a side block too, for rare data alone.
    bool isFolder = false;
    Extra extra;
};

Result<std::unique_ptr<Item>> Item::makeTop(ItemScript& script) {
    const int roots = script.rootCount();
    // Checked here because the constructor narrows the count to eight bits without a test of its
    // own.
    if (roots > kMaxRoots)
        return Error::vorn(kItemTooManyRoots,
                           QStringLiteral("744FA4ED-257A-4F50-9D83-19C71D34663C"),
                           QStringLiteral("A script can have at most %1 roots; this one has %2.")
                               .arg(kMaxRoots)
                               .arg(roots));
    const QByteArray name = textToNameBytes(script.name());
    // create only asserts this limit, and the length is stored in 16 bits, so a script's name that
    // is too long becomes an error first.
    if (std::size_t(name.size()) > kMaxNameBytes)
        return Error::vorn(
            kItemNameTooLong, QStringLiteral("0C6A4E1B-8F3D-4B27-A5E9-2D71C4B9F086"),
            QStringLiteral("A script's name can be at most %1 bytes long.").arg(kMaxNameBytes));
    std::unique_ptr<Item> top(
        create(nullptr, roots, {name.constData(), std::size_t(name.size())}, script.keepsSizes()));
    // script() reads this without a null check, so it must be set before anything in the tree asks
    // for the script.
    top->extra().script = &script;
    return top;
}

// The per-root 64-bit slots start right after the item.
static_assert(sizeof(Item) % alignof(int64_t) == 0 && alignof(Item) >= alignof(int64_t));
static_assert(alignof(Item) <= itemMemory::kAlignment);

// Used both to take and to free a block, so the two sizes agree. With two roots, 8-byte pointers
// and a five-byte name, the pointers and the name add 16 + 5 = 21 bytes, besides any size slots.
// The name has no terminator.
std::size_t Item::blockSize(int numRoots, std::size_t nameBytes, bool keepsSizes) {
    return sizeof(Item) + std::size_t(numRoots) * sizeof(void*) +
           sizeSlots(numRoots, keepsSizes) * sizeof(int64_t) + nameBytes;
}

Item* Item::create(Item* parent, int numRoots, std::string_view name, bool keepsSizes) {
    VORN_ASSERT(name.size() <= kMaxNameBytes, "an item's name is at most 65535 bytes");
    void* block = itemMemory::take(blockSize(numRoots, name.size(), keepsSizes));
    // The constructor is noexcept, so the block can't be lost between being taken and being
    // returned.
    return new (block) Item(parent, numRoots, name, keepsSizes);
}

// A destroying delete has to run the destructor itself. The size comes from the item's own fields,
// so it is worked out before they are gone.
void Item::operator delete(Item* item, std::destroying_delete_t) {
    const std::size_t size = blockSize(item->numRoots_, item->nameLength_, item->keepsSizes());
    item->~Item();
    itemMemory::free(item, size);
}

Item::Item(Item* parent, int numRoots, std::string_view nativeName, bool keepsSizes) noexcept
    : parent_(parent), nameLength_(uint16_t(nativeName.size())), numRoots_(uint8_t(numRoots)) {
    // Kept as a flag because operator delete needs it to work out the block's size.
    setFlag(kKeepsSizes, keepsSizes);
    const std::size_t slotBytes =
        std::size_t(numRoots) * sizeof(void*) + sizeSlots(numRoots, keepsSizes) * sizeof(int64_t);
    // Zeroed slots read as null pointers, so a new item has no copy on any root.
    std::memset(trailing(), 0, slotBytes);
    if (!nativeName.empty())
        std::memcpy(trailing() + slotBytes, nativeName.data(), nativeName.size());
}

Item::~Item() {
    // Children first: nothing below may outlive the slots of this item.
    side_.reset();
    // The mark is no object of its own and must not be deleted.
    for (int i = 0; i < numRoots_; ++i)
        if (concreteSlots()[i] != letGoMark()) delete concreteSlots()[i];
}

// Turns a leaf into a folder. The reference stays good when the list grows, because the list holds
// pointers and the items themselves don't move.
Item& Item::addChild(std::string_view nativeName) {
    Children& children = folder().children;
    children.push_back(std::unique_ptr<Item>(create(this, numRoots_, nativeName, keepsSizes())));
    return *children.back();
}

Item& Item::addChild(const QString& name) {
    const QByteArray bytes = textToNameBytes(name);
    return addChild(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// The child knows its parent, but the parent's list doesn't hold it: the caller owns it, and the
// parent must outlive it.
std::unique_ptr<Item> Item::makeDetachedChild(std::string_view nativeName) {
    return std::unique_ptr<Item>(create(this, numRoots_, nativeName, keepsSizes()));
}

void Item::reserveChildren(std::size_t count) {
    folder().children.reserve(count);
}

// The swap with an empty list frees the list's own memory too, which clear() need not do. The item
// remains a folder.
void Item::releaseChildren() {
    if (!side_) return;
    side_->extra.filteredChildren.reset();
    // The counts stay: they describe what was below.
    Children().swap(side_->folder.children);
}

void Item::releaseChildrenNotToRun() {
    Folder* folder = folderOrNull();
    if (!folder) return;
    // A filtered list would name freed children.
    side_->extra.filteredChildren.reset();
    // Children that stay keep their addresses; only the pointers in the list move.
    std::erase_if(folder->children,
                  [](const std::unique_ptr<Item>& child) { return !child->needsToRun(); });
}

QString Item::name() const {
    return parent_ ? displayName() : QStringLiteral(".");
}

QString Item::displayName() const {
    // Names need not be UTF-8: the lossless rule keeps every byte for the run log and back.
    return nameBytesToText(QByteArrayView(nameData(), qsizetype(nameLength_)));
}

QString Item::subpath() const {
    return nameBytesToText(nativeSubpath());
}

// The top item's name is left out, so the top gives an empty path. For "b" in "a" below the top
// the chain is b, a, and reading it backwards gives "a/b".
QByteArray Item::nativeSubpath() const {
    if (!parent_) return {};
    // Gather the names from here up, then join them from the top down.
    std::vector<const Item*> chain;
    for (const Item* item = this; item->parent_; item = item->parent_)
        chain.push_back(item);
    QByteArray path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.isEmpty()) path += '/';
        path.append((*it)->nameData(), qsizetype((*it)->nameLength_));
    }
    return path;
}

const Item::Children& Item::children() const {
    static const Children none;
    const Folder* folder = folderOrNull();
    return folder ? folder->children : none;
}

std::vector<Item*> Item::filteredChildren() const {
    if (side_ && side_->extra.filteredChildren) return *side_->extra.filteredChildren;
    std::vector<Item*> all;
    all.reserve(children().size());
    for (const auto& child : children())
        all.push_back(child.get());
    return all;
}

// Clearing a filter on an item without a side block has nothing to do and must not create one.
void Item::setFilteredChildren(std::unique_ptr<std::vector<Item*>> kept) {
    if (!kept && !side_) return;
    extra().filteredChildren = std::move(kept);
}

ItemScript& Item::script() const {
    const Item* top = this;
    while (top->parent_)
        top = top->parent_;
    return *top->side_->extra.script;
}

// Makes the side block without making the item a folder; only folder() does that.
Item::Extra& Item::extra() {
    if (!side_) side_ = std::make_unique<Side>();
    return side_->extra;
}

Item::Folder& Item::folder() {
    if (!side_) side_ = std::make_unique<Side>();
    if (!side_->isFolder) {
        // The counts are taken while the item still answers as a leaf, then kept in the side
        // block; the leaf's own counted action is reset last. Another order could lose the leaf's
        // count.
        side_->folder.actionCounts = actionCounts();
        side_->isFolder = true;
        setCountedAction(kNotCounted);
    }
    return side_->folder;
}

Item::Folder* Item::folderOrNull() const {
    return side_ && side_->isFolder ? &side_->folder : nullptr;
}

// Slots are indexed without further tests, so a bad root throws here before it can reach memory
// outside the block.
void Item::checkRoot(int root, const char* what) const {
    if (root < 0 || root >= numRoots_)
        throw InternalErrorException(std::string("Invalid index passed to ") + what);
}

// A copy that was let go reads as null, just like one that was never there; letGoOf tells them
// apart.
ConcreteItem* Item::concreteItem(int root) const {
    checkRoot(root, "concreteItem");
    ConcreteItem* object = concreteSlots()[root];
    return object == letGoMark() ? nullptr : object;
}

// Takes ownership and deletes the copy held before. Null empties the slot, and a let-go mark is
// simply overwritten.
void Item::setConcreteItem(int root, std::unique_ptr<ConcreteItem> item) {
    checkRoot(root, "setConcreteItem");
    if (concreteSlots()[root] != letGoMark()) delete concreteSlots()[root];
    concreteSlots()[root] = item.release();
}

// Frees the copies but remembers where they were: slots holding A and null become the mark and
// null.
void Item::letGoOfConcreteItems() {
    for (int i = 0; i < numRoots_; ++i) {
        ConcreteItem*& slot = concreteSlots()[i];
        if (!slot || slot == letGoMark()) continue;
        delete slot;
        slot = letGoMark();
    }
}

bool Item::letGoOf(int root) const {
    checkRoot(root, "letGoOf");
    return concreteSlots()[root] == letGoMark();
}

bool Item::anyLetGo() const {
    for (int i = 0; i < numRoots_; ++i)
        if (concreteSlots()[i] == letGoMark()) return true;
    return false;
}

Status Item::refuseIfLetGo() const {
    if (!anyLetGo()) return {};
    return Error::vorn(kItemCopiesLetGo, QStringLiteral("5B0E3C71-9A24-4D8F-B6E2-47C1A0D9F382"),
                       QStringLiteral("\"%1\" was left as it is by a run that is under way: it "
                                      "can't be changed now.")
                           .arg(subpath()));
}

const fs::ItemAttributes* Item::attrsOfConcreteItem(int root) const {
    const ConcreteItem* item = concreteItem(root);
    return item ? item->attributes() : nullptr;
}

QList<bool> Item::cItemExistenceArray() const {
    QList<bool> exists(numRoots_);
    // A let-go copy counts as existing although its attributes are gone. With root 0 let go and
    // root 1 empty the answer is true, false.
    for (int i = 0; i < numRoots_; ++i)
        exists[i] = letGoOf(i) || attrsOfConcreteItem(i) != nullptr;
    return exists;
}

CatalogNode& Item::catalogNode() {
    if (catalogNode_) return *catalogNode_;
    // The top node belongs to the script, which may replace it: it is asked for each time.
    if (!parent_) return script().rootCatalogNode();
    // Going through the parent finds or fills the kept nodes of all items above. The pointer is
    // kept, so the node must stay in place as long as the item uses it.
    catalogNode_ = &parent_->catalogNode().childWithName(displayName());
    return *catalogNode_;
}

bool ItemScript::rootCatalogDateIs(const QDateTime& date) {
    return rootCatalogNode().modDate() == date;
}

void Item::setCatalogModDate(const QDateTime& date) {
    if (!parent_ && script().rootCatalogDateIs(date)) return;
    catalogNode().setModDate(date);
}

monitor::MonitorDataNode* Item::monitorData(int root, bool addIfNeeded) {
    checkRoot(root, "monitorData");
    monitor::MonitorDataNode* node =
        side_ && side_->extra.monitorNodes ? side_->extra.monitorNodes[root] : nullptr;
    // With addIfNeeded the call climbs until an ancestor has a node, then adds the missing ones on
    // the way down. The top never makes its own, so without one set by setMonitorData the result
    // is null.
    if (!node && addIfNeeded && parent_) {
        if (monitor::MonitorDataNode* parentNode = parent_->monitorData(root, true)) {
            node = parentNode->childWithName(displayName(), true);
            setMonitorData(root, node);
        }
    }
    return node;
}

void Item::setMonitorData(int root, monitor::MonitorDataNode* node) {
    checkRoot(root, "setMonitorData");
    // With no array yet, null is already the answer for every root.
    if (!node && !(side_ && side_->extra.monitorNodes)) return;
    Extra& more = extra();
    if (!more.monitorNodes)
        more.monitorNodes = std::make_unique<monitor::MonitorDataNode*[]>(numRoots_);
    more.monitorNodes[root] = node;
}

void Item::setAction(int32_t action, int32_t reasonCode, const QVariantMap& details) {
    VORN_ASSERT(isValidItemAction(action), "an item's action must be 0-6");
    VORN_ASSERT(reasonCode >= INT16_MIN && reasonCode <= INT16_MAX, "a reason is a 16-bit code");
    action_ = int8_t(action);
    reasonCode_ = int16_t(reasonCode);
    // Empty details are stored only to clear older ones, so an item without any gets no side block
    // for them.
    if (!details.isEmpty() || (side_ && !side_->extra.details.isEmpty())) extra().details = details;
    // Must follow the new action_, which it reads.
    recalcNeedsToRun();
}

const QString Item::kCauseKey = QStringLiteral("Cause");

QString Item::cause() const {
    return side_ ? side_->extra.details.value(kCauseKey).toString() : QString();
}

QVariantMap Item::reasonDetails() const {
    QVariantMap details = side_ ? side_->extra.details : QVariantMap();
    // Inserted last, so the code replaces any detail stored under the same key.
    details.insert(kDetailsReasonKey, QVariant::fromValue(qint16(reasonCode_)));
    return details;
}

// Asks only for a valid root, not for a copy there, unlike userSetMasterCopyIdx. kNoRootIndex
// stands for no winner.
void Item::setMasterCopyIdx(uint8_t root) {
    VORN_ASSERT(root == kNoRootIndex || root < numRoots_, "a winning copy must name a root");
    masterCopyIdx_ = root;
}

Status Item::userSetAction(int32_t action) {
    // An invalid code is turned away here as an error, because setAction would assert on it.
    if (!isValidItemAction(action))
        return Error::vorn(kItemInvalidAction,
                           QStringLiteral("DED087C9-9B15-4411-B5EE-5E4D14492433"),
                           QStringLiteral("%1 is not an action code.").arg(action));
    if (Status refused = refuseIfLetGo(); !refused) return refused;
    setAction(action, kReasonChosenByUser);
    // setAction doesn't touch the statistics, so they are brought up to date here.
    updateStatistics();
    return {};
}

Status Item::userSetMasterCopyIdx(int root) {
    if (Status refused = refuseIfLetGo(); !refused) return refused;
    if (root < 0 || root >= numRoots_ || !attrsOfConcreteItem(root))
        return Error::vorn(
            kItemInvalidRootIndex, QStringLiteral("71CDCDBC-C980-4566-BEDC-23C92C14EBA5"),
            QStringLiteral("Root %1 holds no copy of \"%2\".").arg(root).arg(subpath()));
    masterCopyIdx_ = uint8_t(root);
    return {};
}

void Item::getAction(int32_t* action, bool* userDidSet) const {
    if (action) *action = action_;
    if (userDidSet) *userDidSet = userDidSetAction();
}

void Item::setNeedsToRun(bool needs) {
    // Walk up while the flag changes: a new YES makes the parent YES, a new NO makes it look again.
    Item* item = this;
    // Stops at the first item that already has the wanted flag, or above the top.
    while (item && item->needsToRun() != needs) {
        item->setFlag(kNeedsToRun, needs);
        item = item->parent_;
        if (item && !needs) {
            // The parent may still need to run for another child. If a and b both need to run in a
            // directory and a no longer does, the parent finds b, keeps its flag and the walk
            // ends. If b doesn't either, the parent's own change goes on up.
            item->recalcNeedsToRun();
            return;
        }
    }
}

void Item::recalcNeedsToRun() {
    bool needs = false;
    // Takes precedence over the action: even Nothing or Excluded then needs to run.
    if (useMonitorData()) {
        needs = true;
    } else {
        switch (ItemAction(action_)) {
        case ItemAction::Nothing:
        case ItemAction::Excluded:
            needs = false;
            break;
        case ItemAction::Delete:
        case ItemAction::Copy:
        case ItemAction::Conflict:
        case ItemAction::Error:
            needs = true;
            break;
        case ItemAction::Directory:
            // A directory needs to run only for something below it, so an empty one doesn't.
            for (const auto& child : children())
                if (child->needsToRun()) {
                    needs = true;
                    break;
                }
            break;
        }
    }
    setNeedsToRun(needs);
}

const std::shared_ptr<ViewItem>& Item::viewItem() const {
    static const std::shared_ptr<ViewItem> none;
    return side_ ? side_->extra.view : none;
}

void Item::setViewItem(std::shared_ptr<ViewItem> view) {
    // Clearing a view that can't be there must not create a side block.
    if (!view && !side_) return;
    extra().view = std::move(view);
}

} // namespace vorn::engine
