#pragma once

#include "core/store/ManagedObject.h"

#include <QList>

namespace vorn::fs {
class ItemAttributes;
}

namespace vorn::model {

class Rule;
class RuleMatching;
class RuleSubject;

// One node of a rule's decision tree: an AND or OR group, or a leaf that tests one property of
// an item (its name or path) or of the object a root holds for it. Stored as the entity
// "RuleCriterion" and its sub-entities, one class each.
class RuleCriterion : public store::ManagedObject {
public:
    int rel() const { return value(u"rel").toInt(); }
    // For a leaf that tests the roots' objects: every root that holds the item must match (true),
    // or one suffices (false).
    bool matchAll() const { return value(u"matchAll").toBool(); }
    // The members of a group, in "order".
    QList<RuleCriterion*> members() const;
    RuleCriterion* parentCriterion() const { return toOneAs<RuleCriterion>(u"parentCriterion"); }
    // The rule whose decision tree this is (set on the top criterion only).
    Rule* parentRule() const;
    // The rule of the tree this criterion belongs to, found through its top criterion.
    Rule* owningRule() const;

    virtual bool matchesItem(const RuleSubject& item, RuleMatching& matching) const;
    // One root's object of the item.
    virtual bool matchesObjectOfItem(const fs::ItemAttributes& object, const RuleSubject& item,
                                     RuleMatching& matching) const;
    // Raises for a criterion that tests no object (the base and the item-level leaves).
    virtual bool matchesObject(const fs::ItemAttributes& object, RuleMatching& matching) const;

    // A copy of this criterion and its members, keys included, in this criterion's context and
    // without a parent.
    RuleCriterion* deepCopy() const;
};

// A leaf that tests the object each root holds for the item; the roots' answers are combined
// by matchAll. An item that no root holds matches a matchAll leaf and fails the others.
class ObjectRuleCriterion : public RuleCriterion {
public:
    bool matchesItem(const RuleSubject& item, RuleMatching& matching) const override;
};

} // namespace vorn::model
