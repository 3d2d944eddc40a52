#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::model {
class ObjectNumberRuleCriterion;
class RuleCriterion;
class RuleMatching;
} // namespace vorn::model
namespace vorn::store {
class ManagedObject;
}

namespace vorn::engine {

class Item;

// A script's action rules read once for a whole scan: what each enabled rule tests, as plain
// values, so that asking them of an item reads no stored object. Groups, the name, extension
// and path leaves and the number leaves (size, kind, type, creator, label) are held here; any
// other leaf is asked of its stored criterion. Each rule matches exactly the items its stored
// decision tree matches, as long as the rules aren't changed meanwhile.
class PlainRules {
public:
    struct Rule {
        QString name;
        int32_t action = 0;
    };

    explicit PlainRules(const QList<store::ManagedObject*>& rules = {});
    PlainRules(PlainRules&&) noexcept;
    PlainRules& operator=(PlainRules&&) noexcept;
    ~PlainRules();

    bool empty() const { return rules_.empty(); }
    // The first enabled rule, in order, whose decision tree matches the item; null for none.
    const Rule* firstApplying(const Item& item, model::RuleMatching& matching) const;

private:
    enum class Kind : uint8_t { Every, Any, Name, Extension, Path, Number, Stored };
    struct Criterion {
        Kind kind = Kind::Stored;
        int rel = 0;
        bool matchAll = false;
        qint64 number = 0;
        QString text;
        std::vector<Criterion> members;
        const model::ObjectNumberRuleCriterion* numbered = nullptr;
        const model::RuleCriterion* stored = nullptr;
    };
    struct Tree {
        Rule rule;
        Criterion top;
    };
    // What an item shows the leaves, each made once when a leaf first asks.
    struct Seen;

    static Criterion plain(const model::RuleCriterion& criterion, int depth);
    static bool matches(const Criterion& criterion, Seen& seen, model::RuleMatching& matching);

    std::vector<Tree> rules_;
};

} // namespace vorn::engine
