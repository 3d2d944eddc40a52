/*
 * Walks the stored decision tree of a rule through its relations and gives the base and
 * object-testing criteria their default answers. An object leaf puts an item question to each
 * root's object through matchesObjectOfItem, which falls back to matchesObject, so a subclass
 * overrides whichever level it needs. The versions that throw mark a question put to a criterion
 * that doesn't support it.
 */
#include "core/model/RuleCriterion.h"

#include "core/model/Rule.h"
#include "core/model/RuleSubject.h"
#include "core/store/DeepCopy.h"
#include "core/store/OrderedMembers.h"
#include "core/util/InternalError.h"

#include <QSet>

namespace vorn::model {

QList<RuleCriterion*> RuleCriterion::members() const {
    QList<RuleCriterion*> out;
    for (store::ManagedObject* member : store::ordered::sortedMembers(this, u"criteria"))
        if (auto* criterion = dynamic_cast<RuleCriterion*>(member)) out.append(criterion);
    return out;
}

Rule* RuleCriterion::parentRule() const {
    return toOneAs<Rule>(u"parentRule");
}

Rule* RuleCriterion::owningRule() const {
    // Each parent once: in a damaged store a criterion may be its own parent's parent.
    QSet<const RuleCriterion*> passed{this};
    const RuleCriterion* top = this;
    while (const RuleCriterion* parent = top->parentCriterion()) {
        // A parent met before means that the chain loops and has no top, so no rule owns the
        // criterion.
        if (passed.contains(parent)) return nullptr;
        passed.insert(parent);
        top = parent;
    }
    return top->parentRule();
}

bool RuleCriterion::matchesItem(const RuleSubject& /*item*/, RuleMatching& /*matching*/) const {
    throw InternalErrorException("Tried to match abstract RuleCriterion");
}

bool RuleCriterion::matchesObjectOfItem(const fs::ItemAttributes& object,
                                        const RuleSubject& /*item*/, RuleMatching& matching) const {
    return matchesObject(object, matching);
}

bool RuleCriterion::matchesObject(const fs::ItemAttributes& /*object*/,
                                  RuleMatching& /*matching*/) const {
    throw InternalErrorException("Tried to match abstract RuleCriterion");
}

RuleCriterion* RuleCriterion::deepCopy() const {
    store::DeepCopyOptions options;
    // Left unfollowed, so that the copy takes in the tree below this criterion and not the group
    // or rule above it.
    options.keysNotFollowed = {QStringLiteral("parentCriterion"), QStringLiteral("parentRule")};
    return dynamic_cast<RuleCriterion*>(store::deepCopy(const_cast<RuleCriterion*>(this), options));
}

bool ObjectRuleCriterion::matchesItem(const RuleSubject& item, RuleMatching& matching) const {
    const bool all = matchAll();
    for (int root = 0; root < item.numRoots(); ++root) {
        const fs::ItemAttributes* object = item.objectOnRoot(root);
        if (!object) continue;
        // An answer that differs from matchAll settles the result: with it set, true then false
        // returns false; without it, false then true returns true. Roots lacking the item have no
        // say.
        if (matchesObjectOfItem(*object, item, matching) != all) return !all;
    }
    return all;
}

} // namespace vorn::model
