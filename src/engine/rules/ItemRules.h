#pragma once

#include "core/model/RuleSubject.h"

#include <QList>

namespace vorn::model {
class RuleMatching;
class Settings;
} // namespace vorn::model
namespace vorn::store {
class ManagedObject;
}

namespace vorn::engine {

class ConcreteItem;
class Item;
class PlainRules;
struct ChoiceContext;

// The scan's rule step for one item (never the top item): the action rules are asked in their
// order and the first that applies decides. The answer is true when it set a non-zero action,
// false when no rule applied or the rule's action is 0 (the default choice then decides).
//
// A rule that forces Copy or Directory gets the winning copy the default choice would take; when
// there is none (or, for Directory, it isn't a folder) the answer is false, so that the default
// choice decides instead of a copy from a root that lacks the item or isn't the source.
// The rules are read once for the whole scan.
bool applyRules(Item& item, const PlainRules& rules, model::RuleMatching& matching,
                const ChoiceContext& choice);

// The rules first, the default choice when they don't decide: what the scan does for an item
// once its concrete items are in place.
void chooseAction(Item& item, const QList<store::ManagedObject*>& rules,
                  model::RuleMatching& matching, const ChoiceContext& choice);
void chooseAction(Item& item, const PlainRules& rules, model::RuleMatching& matching,
                  const ChoiceContext& choice);

// Whether a root's object of the item that is about to be replaced or deleted goes to the
// archive: never with archiving off or for a ".DS_Store"; otherwise the first archive rule that
// applies decides, and without one the object is archived.
bool shouldArchiveConcreteItem(
    const Item& item, const ConcreteItem& concreteItem, const model::Settings& settings,
    model::RuleMatching& matching,
    model::CommentFailureEntry entry = model::CommentFailureEntry::NewEntry);

} // namespace vorn::engine
