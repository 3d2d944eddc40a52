#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace vorn::store {

class Entity;
class ManagedObject;

// A condition on an entity's attributes and to-one relationships that the store can both run
// as SQL (on stored rows) and test in memory (on objects with unsaved changes), so fetches see
// a context's pending changes. Compare a to-one with a ManagedObject* (or nullptr).
//
//   Predicate::equals("uuid", id) || Predicate::equals("name", id)
//   Predicate::isNull("archiveRulesInverse") && Predicate::notEquals("action", 1)
class Predicate {
public:
    enum class Op {
        True,
        Equal,
        NotEqual,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        IsNull,
        NotNull,
        In,
        And,
        Or,
        Not,
        Self
    };

    Predicate(); // always true
    static Predicate equals(const QString& key, const QVariant& value);
    static Predicate notEquals(const QString& key, const QVariant& value);
    static Predicate less(const QString& key, const QVariant& value);
    static Predicate lessOrEqual(const QString& key, const QVariant& value);
    static Predicate greater(const QString& key, const QVariant& value);
    static Predicate greaterOrEqual(const QString& key, const QVariant& value);
    static Predicate isNull(const QString& key);
    static Predicate notNull(const QString& key);
    static Predicate in(const QString& key, const QVariantList& values);
    // The object itself is the given one ("self == %@").
    static Predicate isObject(const ManagedObject* object);

    Predicate operator&&(const Predicate& other) const;
    Predicate operator||(const Predicate& other) const;
    Predicate operator!() const;

    bool isTrue() const;
    // Checks the keys against the entity; a key it doesn't have is a programming error.
    void check(const Entity& entity) const;
    bool evaluate(const ManagedObject& object) const;
    // The SQL condition over the entity's table columns, with '?' parameters appended to bindings.
    QString toSql(const Entity& entity, QVariantList& bindings) const;

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

} // namespace vorn::store
