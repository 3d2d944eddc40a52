/*
 * Decides whether a rule applies to an item by checking its enabled flag and then asking its
 * decision tree.
 */
#include "core/model/Rule.h"

#include "core/model/RuleCriterion.h"
#include "core/model/Settings.h"

namespace vorn::model {

RuleCriterion* Rule::decisionTree() const {
    return toOneAs<RuleCriterion>(u"decisionTree");
}

Settings* Rule::settings() const {
    if (auto* holder = toOneAs<Settings>(u"rulesInverse")) return holder;
    return toOneAs<Settings>(u"archiveRulesInverse");
}

bool Rule::appliesTo(const RuleSubject& item, RuleMatching& matching) const {
    if (!enabled()) return false;
    const RuleCriterion* tree = decisionTree();
    // A rule without a tree matches nothing.
    return tree && tree->matchesItem(item, matching);
}

} // namespace vorn::model
