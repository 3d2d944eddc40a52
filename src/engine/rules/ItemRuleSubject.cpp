/*
 * Answers a rule's questions about name, subpath and roots by asking the wrapped item at each
 * call, so the item must outlive the subject.
 */
#include "engine/rules/ItemRuleSubject.h"

#include "engine/items/Item.h"

namespace vorn::engine {

QString ItemRuleSubject::name() const {
    return item_.name();
}

QString ItemRuleSubject::subpath() const {
    return item_.subpath();
}

int ItemRuleSubject::numRoots() const {
    return item_.numRoots();
}

const fs::ItemAttributes* ItemRuleSubject::objectOnRoot(int root) const {
    return item_.attrsOfConcreteItem(root);
}

} // namespace vorn::engine
