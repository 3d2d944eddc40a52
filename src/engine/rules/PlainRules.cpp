/*
 * Turns the stored rules into a tree of plain values once, then tests items against that tree. The
 * constructor has plain copy each decision tree, and firstApplying walks the copies in order
 * through matches, stopping at the first that holds. Criteria it has no plain form for keep the
 * kind Stored and are asked through an ItemRuleSubject. The copies still point at the stored
 * criteria, which must outlive this object.
 */
#include "engine/rules/PlainRules.h"

#include "core/model/ItemRuleCriteria.h"
#include "core/model/ObjectRuleCriteria.h"
#include "core/model/Rule.h"
#include "core/model/RuleComparisons.h"
#include "core/model/RuleCriterionGroups.h"
#include "core/model/RuleMatching.h"
#include "engine/items/Item.h"
#include "engine/rules/ItemRuleSubject.h"

#include <typeinfo>

namespace vorn::engine {

struct PlainRules::Seen {
    const Item& item;
    std::optional<QString> name;
    std::optional<QString> subpath;

    // The reference points into this Seen and is good only as long as it lives.
    const QString& nameText() {
        if (!name) name = item.name();
        return *name;
    }
    const QString& subpathText() {
        if (!subpath) subpath = item.subpath();
        return *subpath;
    }
};

PlainRules::PlainRules(const QList<store::ManagedObject*>& rules) {
    for (store::ManagedObject* object : rules) {
        const auto* rule = dynamic_cast<const model::Rule*>(object);
        // A disabled rule or one without a tree applies to nothing.
        if (!rule || !rule->enabled()) continue;
        const model::RuleCriterion* tree = rule->decisionTree();
        if (!tree) continue;
        rules_.push_back(Tree{Rule{rule->name(), int32_t(rule->action())}, plain(*tree, 0)});
    }
}

// A move hands over the vector's storage, so a Rule pointer given out earlier stays valid as long
// as the new owner keeps its rules.
PlainRules::PlainRules(PlainRules&&) noexcept = default;
PlainRules& PlainRules::operator=(PlainRules&&) noexcept = default;
PlainRules::~PlainRules() = default;

// Copies one criterion and, for a group, its members one level deeper. The kind starts as Stored,
// so returning early or recognising no class leaves the test to the stored criterion.
PlainRules::Criterion PlainRules::plain(const model::RuleCriterion& criterion, int depth) {
    Criterion out;
    out.stored = &criterion;
    out.rel = criterion.rel();
    // Exact classes only: a subclass may test something else.
    const std::type_info& type = typeid(criterion);
    // Groups nested past any real rule's depth (criteria that contain themselves) are left to
    // the stored criterion, which stops at the matching's limit.
    if (depth >= model::RuleMatching::kDeepestGroups) return out;
    if (type == typeid(model::ANDRuleCriterion) || type == typeid(model::ORRuleCriterion)) {
        out.kind = type == typeid(model::ANDRuleCriterion) ? Kind::Every : Kind::Any;
        for (const model::RuleCriterion* member : criterion.members())
            out.members.push_back(plain(*member, depth + 1));
    } else if (type == typeid(model::FileNameRuleCriterion) ||
               type == typeid(model::FileExtensionRuleCriterion) ||
               type == typeid(model::RelPathRuleCriterion)) {
        out.kind = type == typeid(model::FileNameRuleCriterion)        ? Kind::Name
                   : type == typeid(model::FileExtensionRuleCriterion) ? Kind::Extension
                                                                       : Kind::Path;
        out.text = static_cast<const model::ItemTextRuleCriterion&>(criterion).text();
    } else if (const auto* numbered =
                   dynamic_cast<const model::ObjectNumberRuleCriterion*>(&criterion)) {
        // Every number leaf compares its own number of each object, as read here.
        out.kind = Kind::Number;
        // The pointer is kept because only the stored criterion knows which number to take from an
        // object; the number to compare with is copied.
        out.numbered = numbered;
        out.number = numbered->criterionNumber();
        out.matchAll = numbered->matchAll();
    }
    return out;
}

bool PlainRules::matches(const Criterion& criterion, Seen& seen, model::RuleMatching& matching) {
    switch (criterion.kind) {
    case Kind::Every:
    case Kind::Any: {
        // An empty group matches nothing; the first member that decides ends the test.
        if (criterion.members.empty()) return false;
        // One loop serves both groups by looking for the member that differs from `every`. For
        // Every, a false member ends it with false; for Any, a true member ends it with true. If
        // none differs, the answer is `every` itself.
        const bool every = criterion.kind == Kind::Every;
        for (const Criterion& member : criterion.members)
            if (matches(member, seen, matching) != every) return !every;
        return every;
    }
    case Kind::Name:
        return model::compareString(seen.nameText(), criterion.text, criterion.rel, matching);
    case Kind::Extension:
        return model::compareString(model::nameExtension(seen.nameText()), criterion.text,
                                    criterion.rel, matching);
    case Kind::Path:
        return model::compareString(seen.subpathText(), criterion.text, criterion.rel, matching);
    case Kind::Number:
        // With matchAll the first object that fails decides for false; without it the first that
        // matches decides for true. Roots without an object are skipped, so when no root has one
        // the answer is matchAll.
        for (int root = 0; root < seen.item.numRoots(); ++root) {
            const fs::ItemAttributes* object = seen.item.attrsOfConcreteItem(root);
            if (!object) continue;
            if (model::compareNumber(criterion.numbered->numberOf(*object), criterion.number,
                                     criterion.rel, matching) != criterion.matchAll)
                return !criterion.matchAll;
        }
        return criterion.matchAll;
    case Kind::Stored:
        break;
    }
    // Reached only for the kind Stored; every other case has returned.
    return criterion.stored->matchesItem(ItemRuleSubject(seen.item), matching);
}

const PlainRules::Rule* PlainRules::firstApplying(const Item& item,
                                                  model::RuleMatching& matching) const {
    // One Seen serves all the rules for this item, so its name and subpath are each fetched at
    // most once however many leaves ask.
    Seen seen{item, std::nullopt, std::nullopt};
    for (const Tree& tree : rules_)
        if (matches(tree.top, seen, matching)) return &tree.rule;
    return nullptr;
}

} // namespace vorn::engine
