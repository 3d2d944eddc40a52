/*
 * Carries out what a matching rule means for an item. An action rule changes the item through
 * takeRuleAction, which stands apart from the matching so that a caller with its own way of
 * finding the rule can use it too. An archiving rule leaves the item alone and only gives a yes or
 * no.
 */
#include "engine/rules/RuleEngine.h"

#include "core/codes/Reasons.h"
#include "core/model/Rule.h"
#include "core/model/RuleMatching.h"
#include "engine/items/Item.h"
#include "engine/rules/ItemRuleSubject.h"

namespace vorn::engine {

bool applyActionRuleToItem(const model::Rule& rule, Item& item, model::RuleMatching& matching) {
    if (!rule.appliesTo(ItemRuleSubject(item), matching)) return false;
    takeRuleAction(item, rule.name(), int32_t(rule.action()), matching);
    return true;
}

void takeRuleAction(Item& item, const QString& ruleName, int32_t action,
                    model::RuleMatching& matching) {
    // Checked before the action is set, so an out-of-range stored number never reaches the item;
    // the fault is reported and the rule still counts as having applied.
    if (!isValidItemAction(action)) {
        // The stored action is out of range: the item stays excluded rather than acted upon.
        matching.reportStoredFault(
            QStringLiteral("Rule \"%1\" forces the unknown action %2").arg(ruleName).arg(action));
        item.setAction(int32_t(ItemAction::Excluded), reason::kExcludedByRule,
                       {{QStringLiteral("Rule Name"), ruleName}});
        return;
    }
    item.setAction(action, reason::kExcludedByRule, {{QStringLiteral("Rule Name"), ruleName}});
}

bool applyArchivingRuleToItem(const model::Rule& rule, const Item& item,
                              const ConcreteItem& /*concreteItem*/, bool& doArchive,
                              model::RuleMatching& matching, model::CommentFailureEntry entry) {
    // On false the caller's doArchive is untouched, so it can go on to the next rule.
    if (!rule.appliesTo(ItemRuleSubject(item, entry), matching)) return false;
    doArchive = rule.action() != model::kRuleDoNotArchive;
    return true;
}

} // namespace vorn::engine
