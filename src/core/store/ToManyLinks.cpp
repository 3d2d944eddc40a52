// The member list of a to-many, indexed once it is long.
#include "core/store/ObjectState.h"

namespace vorn::store {

// Expects an empty index. Were a member listed twice, its last position would win.
void ToManyLinks::buildIndex() const {
    positions_.reserve(members_.size());
    for (qsizetype i = 0; i < members_.size(); ++i)
        positions_.insert(members_[i], i);
}

// Short lists are scanned. In a long one an empty index means it isn't built yet, so the first
// lookup builds it.
bool ToManyLinks::contains(ManagedObject* member) const {
    if (members_.size() < kIndexedFrom) return members_.contains(member);
    if (positions_.isEmpty()) buildIndex();
    return positions_.contains(member);
}

void ToManyLinks::append(ManagedObject* member) {
    members_.append(member);
    if (!positions_.isEmpty())
        positions_.insert(member, members_.size() - 1);
    else if (members_.size() >= kIndexedFrom)
        buildIndex();
}

// The last member fills the gap, so removal doesn't shift the rest but changes the order: removing
// B from A, B, C, D leaves A, D, C.
void ToManyLinks::remove(ManagedObject* member) {
    qsizetype at = -1;
    if (members_.size() < kIndexedFrom) {
        at = members_.indexOf(member);
    } else {
        if (positions_.isEmpty()) buildIndex();
        at = positions_.value(member, -1);
    }
    if (at < 0) return;
    ManagedObject* last = members_.takeLast();
    if (!positions_.isEmpty()) positions_.remove(member);
    // When the removed member was itself the last, position `at` no longer exists.
    if (last != member) {
        members_[at] = last;
        if (!positions_.isEmpty()) positions_.insert(last, at);
    }
    if (members_.size() < kIndexedFrom) positions_.clear();
}

void ToManyLinks::clearMembers() {
    members_.clear();
    positions_.clear();
}

} // namespace vorn::store
