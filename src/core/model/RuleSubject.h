#pragma once

#include <QString>

namespace vorn::fs {
class ItemAttributes;
}

namespace vorn::model {

// Where an unreadable comment is reported in the running script's log.
enum class CommentFailureEntry {
    NewEntry,  // an entry of its own for the item (the scan asks before the item has one)
    OpenEntry, // the entry already open for the item (the run asks while it handles the item)
};

// What a rule sees of an item: its name, its path relative to the roots, and the object each
// root holds for it. The engine answers for its scan items; rules never see the engine's types.
class RuleSubject {
public:
    virtual ~RuleSubject() = default;

    virtual QString name() const = 0;
    virtual QString subpath() const = 0;
    virtual int numRoots() const = 0;
    // The root's object, or null when the root doesn't hold the item.
    virtual const fs::ItemAttributes* objectOnRoot(int root) const = 0;
    virtual CommentFailureEntry commentFailureEntry() const {
        return CommentFailureEntry::NewEntry;
    }
};

} // namespace vorn::model
