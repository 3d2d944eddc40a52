/*
 * Works out which items of a tree a preview lists and stores the result in the items themselves.
 * The walk keeps its own stack: an item is judged by its action and name when it is entered, and
 * settled only after its last child has reported back. Visibility therefore travels upwards, so a
 * folder that fails the filter is still listed above a descendant that passes.
 */
#include "engine/items/ItemPreviewing.h"

#include "engine/items/Item.h"
#include "engine/items/ItemAction.h"

#include <memory>
#include <vector>

namespace vorn::engine {

using namespace previewFilter;

bool actionMatchesFilter(qint32 action, quint16 flags) {
    // Every bit of the pair must be set: Delete shows with 0x21, but not with 0x20 or 0x01 alone.
    const auto has = [flags](quint16 bits) { return (flags & bits) == bits; };
    switch (static_cast<ItemAction>(action)) {
    case ItemAction::Nothing:
    case ItemAction::Directory:
        return has(kShowCopyableKinds | kShowNothing);
    case ItemAction::Excluded:
        return has(kShowCopyableKinds | kShowExcluded);
    case ItemAction::Delete:
        return has(kShowCopyableKinds | kShowDelete);
    case ItemAction::Copy:
        return has(kShowCopyableKinds | kShowCopy);
    case ItemAction::Conflict:
        return has(kShowConflictKind | kShowConflict);
    case ItemAction::Error:
        // An error is counted wherever the preview's counts are shown: it is always listed, so
        // that every count leads to its items.
        return true;
    default:
        return false;
    }
}

namespace {

// One item on the way down, with what its children answered so far.
struct Pending {
    Item* item;
    std::size_t nextChild = 0;
    bool visible = false;
    // Stays null for an item without children; a child reporting to its parent can rely on it
    // being there.
    std::unique_ptr<std::vector<Item*>> kept;
};

bool matchesOnItsOwn(const Item& item, const std::optional<QString>& searchText, quint16 flags) {
    if (!actionMatchesFilter(item.action(), flags)) return false;
    return !searchText || item.name().contains(*searchText, Qt::CaseInsensitive);
}

} // namespace

bool filterWithString(Item& top, const std::optional<QString>& searchText, quint16 flags,
                      quint32& numHidden) {
    const std::optional<QString> search =
        searchText && !searchText->isEmpty() ? searchText : std::nullopt;
    // Depth first without recursion: trees can be deeper than the stack allows frames.
    std::vector<Pending> stack;
    const auto enter = [&](Item& item) {
        Pending pending{&item, 0, false, nullptr};
        pending.visible = matchesOnItsOwn(item, search, flags);
        if (!item.children().empty()) pending.kept = std::make_unique<std::vector<Item*>>();
        stack.push_back(std::move(pending));
    };
    enter(top);
    bool topVisible = false;
    while (!stack.empty()) {
        // Entering a child may reallocate the stack and leave this reference dangling, so the
        // index is advanced before the call and the loop restarts right after it.
        Pending& current = stack.back();
        const Item::Children& children = current.item->children();
        if (current.nextChild < children.size()) {
            enter(*children[current.nextChild++]);
            continue;
        }
        Pending done = std::move(current);
        stack.pop_back();
        if (done.kept) {
            if (!done.kept->empty()) done.visible = true;
            // Set even when the list is empty, which replaces a list left by an earlier filter.
            done.item->setFilteredChildren(std::move(done.kept));
        }
        // The top counts too, and the caller's number is added to, not reset.
        if (!done.visible) ++numHidden;
        if (stack.empty())
            topVisible = done.visible;
        else if (done.visible)
            stack.back().kept->push_back(done.item);
    }
    return topVisible;
}

} // namespace vorn::engine
