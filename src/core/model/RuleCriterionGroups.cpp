#include "core/model/RuleCriterionGroups.h"

namespace vorn::model {

// Stops at the first member that decides: a non-match for AND, a match for OR.
template <typename Test> bool GroupRuleCriterion::combine(Test test) const {
    const QList<RuleCriterion*> all = members();
    if (all.isEmpty()) return false;
    const bool every = needsEveryMember();
    for (const RuleCriterion* member : all)
        if (test(*member) != every) return !every;
    return every;
}

bool GroupRuleCriterion::matchesItem(const RuleSubject& item, RuleMatching& matching) const {
    return combine([&](const RuleCriterion& member) { return member.matchesItem(item, matching); });
}

bool GroupRuleCriterion::matchesObject(const fs::ItemAttributes& object,
                                       RuleMatching& matching) const {
    return combine(
        [&](const RuleCriterion& member) { return member.matchesObject(object, matching); });
}

} // namespace vorn::model
