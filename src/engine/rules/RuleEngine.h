#pragma once

#include "core/model/RuleSubject.h"

#include <QString>

#include <cstdint>

namespace vorn::model {
class Rule;
class RuleMatching;
} // namespace vorn::model

namespace vorn::engine {

class ConcreteItem;
class Item;

// An action rule asked by the scan: when the rule is enabled and its decision tree matches the
// item, the item takes the rule's action with reason 50 and the details {"Rule Name": name},
// and the answer is true. Otherwise the item is left alone.
bool applyActionRuleToItem(const model::Rule& rule, Item& item, model::RuleMatching& matching);
// What an applying action rule does to the item, its name and action given.
void takeRuleAction(Item& item, const QString& ruleName, int32_t action,
                    model::RuleMatching& matching);

// An archive rule asked when an object of the item is about to be replaced or deleted: when the
// rule is enabled and its decision tree matches the item (the object itself is not consulted),
// doArchive becomes false for the action 2 and true for any other, and the answer is true.
// Otherwise doArchive is left alone. `entry` says where an unreadable comment is reported: the
// run asks while the item's run-log entry is open.
bool applyArchivingRuleToItem(
    const model::Rule& rule, const Item& item, const ConcreteItem& concreteItem, bool& doArchive,
    model::RuleMatching& matching,
    model::CommentFailureEntry entry = model::CommentFailureEntry::NewEntry);

} // namespace vorn::engine
