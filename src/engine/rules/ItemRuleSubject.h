#pragma once

#include "core/model/RuleSubject.h"

namespace vorn::engine {

class Item;

// A scan item as the rules see it: its name, its subpath, and the attributes of each root's
// concrete item (a root whose object can't be read doesn't hold the item).
class ItemRuleSubject : public model::RuleSubject {
public:
    explicit ItemRuleSubject(
        const Item& item, model::CommentFailureEntry entry = model::CommentFailureEntry::NewEntry)
        : item_(item), entry_(entry) {}

    QString name() const override;
    QString subpath() const override;
    int numRoots() const override;
    const fs::ItemAttributes* objectOnRoot(int root) const override;
    model::CommentFailureEntry commentFailureEntry() const override { return entry_; }

private:
    const Item& item_;
    model::CommentFailureEntry entry_;
};

} // namespace vorn::engine
