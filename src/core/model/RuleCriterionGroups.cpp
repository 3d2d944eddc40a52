#include "core/model/RuleCriterionGroups.h"

#include "core/model/RuleMatching.h"

namespace vorn::model {

// Stops at the first member that decides: a non-match for AND, a match for OR. Groups nested
// past the matching's limit (criteria that contain themselves) match nothing.
template <typename Test> bool GroupRuleCriterion::combine(RuleMatching& matching, Test test) const {
    const QList<RuleCriterion*> all = members();
    if (all.isEmpty() || !matching.enterGroup()) return false;
    const struct Left {
        RuleMatching& matching;
        ~Left() { matching.leaveGroup(); }
    } left{matching};
    const bool every = needsEveryMember();
    for (const RuleCriterion* member : all)
        if (test(*member) != every) return !every;
    return every;
}

bool GroupRuleCriterion::matchesItem(const RuleSubject& item, RuleMatching& matching) const {
    return combine(matching,
                   [&](const RuleCriterion& member) { return member.matchesItem(item, matching); });
}

bool GroupRuleCriterion::matchesObject(const fs::ItemAttributes& object,
                                       RuleMatching& matching) const {
    return combine(matching, [&](const RuleCriterion& member) {
        return member.matchesObject(object, matching);
    });
}

} // namespace vorn::model
