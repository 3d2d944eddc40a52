/*
 * Builds conditions as trees of nodes that don't change once built, and reads such a tree in three
 * ways: checkNode() looks its keys up in the entity's tree, evaluateNode() tests one object in
 * memory, and nodeSql() writes an SQL condition with its bindings. The operators put existing
 * nodes under a new one, so predicates share subtrees instead of copying them. Memory and SQL each
 * have their own handling of null, so a new operator needs a case in both.
 */
#include "core/store/Predicate.h"

#include "core/store/ContextData.h"
#include "core/store/Entity.h"
#include "core/store/ManagedObject.h"
#include "core/store/SqlValue.h"
#include "core/store/StoreSchema.h"
#include "core/util/InternalError.h"

namespace vorn::store {

// Which fields count depends on op: key and value for comparisons, key alone for the null tests,
// key and values for In, object for Self, children for And, Or and Not. Not has exactly one child.
struct Predicate::Node {
    Op op = Op::True;
    QString key;
    QVariant value;
    QVariantList values;
    // Not owned: the object must live as long as a predicate that names it is used.
    const ManagedObject* object = nullptr;
    std::vector<std::shared_ptr<const Node>> children;
};

namespace {

using Node = Predicate::Node;

std::shared_ptr<const Node> leaf(Predicate::Op op, const QString& key, const QVariant& value = {},
                                 const QVariantList& values = {}) {
    auto n = std::make_shared<Node>();
    n->op = op;
    n->key = key;
    n->value = value;
    n->values = values;
    return n;
}

bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Throws instead of returning an error, since a wrong key is a mistake in the calling code and not
// in the data.
[[noreturn]] void badKey(const Entity& entity, const QString& key) {
    throw InternalErrorException(
        QStringLiteral("A predicate on %1 names \"%2\", which is no attribute or to-one")
            .arg(entity.name(), key)
            .toStdString());
}

// A value that holds no object pointer reads as no object, so comparing a to-one with an empty
// QVariant tests whether it is unset.
const ManagedObject* objectIn(const QVariant& v) {
    return v.canConvert<ManagedObject*>() ? v.value<ManagedObject*>() : nullptr;
}

// The value of key on object in comparable form: canonical attribute values, or the object's
// identity (as a pointer) for to-ones.
QVariant memoryValue(const ManagedObject& object, const QString& key, bool& isLink) {
    const Entity& e = object.entity();
    if (const Attribute* a = e.attribute(key)) {
        isLink = false;
        return object.value(*a);
    }
    const Relationship* r = e.relationship(key);
    if (!r || r->toMany) {
        // A sibling kind lacks the property: it reads as null, as its column does.
        isLink = false;
        return {};
    }
    isLink = true;
    // The cast only lets the pointer travel in a QVariant as ManagedObject*; evaluateNode() takes
    // it out as const again.
    return QVariant::fromValue(const_cast<ManagedObject*>(object.toOne(key)));
}

// Two instances with the same id count as the same object, even at different addresses. No object
// equals no object, and nothing else.
bool sameObject(const ManagedObject* a, const ManagedObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->objectID() == b->objectID();
}

bool evaluateNode(const Node& n, const ManagedObject& object) {
    switch (n.op) {
    case Predicate::Op::True:
        return true;
    case Predicate::Op::And:
        for (const auto& c : n.children)
            if (!evaluateNode(*c, object)) return false;
        return true;
    case Predicate::Op::Or:
        for (const auto& c : n.children)
            if (evaluateNode(*c, object)) return true;
        return false;
    case Predicate::Op::Not:
        return !evaluateNode(*n.children.front(), object);
    case Predicate::Op::Self:
        return sameObject(&object, n.object);
    default:
        // The remaining operators compare the value of a key, which is read once below.
        break;
    }
    bool isLink = false;
    const QVariant v = memoryValue(object, n.key, isLink);
    if (isLink) {
        const ManagedObject* target = v.value<ManagedObject*>();
        switch (n.op) {
        case Predicate::Op::IsNull:
            return target == nullptr;
        case Predicate::Op::NotNull:
            return target != nullptr;
        case Predicate::Op::Equal:
            return sameObject(target, objectIn(n.value));
        case Predicate::Op::NotEqual:
            return !sameObject(target, objectIn(n.value));
        case Predicate::Op::In:
            for (const QVariant& x : n.values)
                if (sameObject(target, objectIn(x))) return true;
            return false;
        default:
            return false;
        }
    }
    // Null when the object's kind lacks the attribute; the operand then stays as given, and the
    // object's own value is null.
    const Attribute* a = object.entity().attribute(n.key);
    auto canonical = [&](const QVariant& x) { return a ? canonicalValue(x, a->type) : x; };
    switch (n.op) {
    case Predicate::Op::IsNull:
        return isNullValue(v);
    case Predicate::Op::NotNull:
        return !isNullValue(v);
    // Null equals only null, and compareValues() is reached only with two values that aren't null.
    case Predicate::Op::Equal: {
        const QVariant x = canonical(n.value);
        return isNullValue(x) ? isNullValue(v) : (!isNullValue(v) && compareValues(v, x) == 0);
    }
    // The exact opposite of Equal: null against 1 is true, 1 against null is true, null against
    // null is false.
    case Predicate::Op::NotEqual: {
        const QVariant x = canonical(n.value);
        return isNullValue(x) ? !isNullValue(v) : (isNullValue(v) || compareValues(v, x) != 0);
    }
    case Predicate::Op::In:
        // A null attribute is in no list, not even one that holds null.
        if (isNullValue(v)) return false;
        for (const QVariant& x : n.values)
            if (compareValues(v, canonical(x)) == 0) return true;
        return false;
    default:
        break;
    }
    const QVariant x = canonical(n.value);
    // Null has no place in the order, so all four ordering operators are false when either side is
    // null.
    if (isNullValue(v) || isNullValue(x)) return false;
    const int c = compareValues(v, x);
    switch (n.op) {
    case Predicate::Op::Less:
        return c < 0;
    case Predicate::Op::LessEqual:
        return c <= 0;
    case Predicate::Op::Greater:
        return c > 0;
    case Predicate::Op::GreaterEqual:
        return c >= 0;
    default:
        return false;
    }
}

// An object with a temporary id has no stored key yet and gives -1, so a comparison with it can
// still be written as SQL with a number bound.
qint64 storedKey(const ManagedObject* object) {
    if (!object) return 0;
    const ObjectID id = object->objectID();
    return id.isTemporary() ? -1 : id.key();
}

// Each "?" in the text takes the next entry of bindings, so values must be appended in the order
// their marks appear. Changing the order in which parts are built without changing the text would
// bind values to the wrong columns.
QString nodeSql(const Node& n, const Entity& entity, QVariantList& bindings) {
    switch (n.op) {
    case Predicate::Op::True:
        return QStringLiteral("1");
    case Predicate::Op::And:
    case Predicate::Op::Or: {
        QStringList parts;
        // Each child gets its own parentheses, so an Or inside an And keeps its meaning: (x) AND
        // ((y) OR (z)).
        for (const auto& c : n.children)
            parts << QLatin1Char('(') + nodeSql(*c, entity, bindings) + QLatin1Char(')');
        return parts.join(n.op == Predicate::Op::And ? QStringLiteral(" AND ")
                                                     : QStringLiteral(" OR "));
    }
    case Predicate::Op::Not:
        return QStringLiteral("NOT (") + nodeSql(*n.children.front(), entity, bindings) +
               QLatin1Char(')');
    case Predicate::Op::Self:
        bindings.append(qlonglong(storedKey(n.object)));
        return QStringLiteral("\"_pk\" = ?");
    default:
        break;
    }
    // Look the key up across the whole tree: rows of sibling kinds have NULL there.
    const Attribute* a = nullptr;
    const Relationship* r = nullptr;
    for (const Entity* e : entity.root()->selfAndDescendants()) {
        if (!a) a = e->attribute(n.key);
        if (!r) r = e->relationship(n.key);
    }
    // Stops here, before SQL could name a column the table lacks. A to-many is refused as well.
    if (!a && (!r || r->toMany)) badKey(entity, n.key);
    const QString column = QString::fromUtf8(StoreSchema::quoted(n.key));
    // Attributes are bound in canonical form and then in the form the column's type is stored in,
    // to-ones by the target's key. No object becomes null and not storedKey()'s 0, so that Equal
    // and NotEqual below can turn it into a null test.
    auto bound = [&](const QVariant& x) {
        if (a) return sqlForm(canonicalValue(x, a->type), a->type);
        const ManagedObject* o = objectIn(x);
        return o ? QVariant(qlonglong(storedKey(o))) : QVariant();
    };
    const char* op = nullptr;
    switch (n.op) {
    case Predicate::Op::IsNull:
        return column + QStringLiteral(" IS NULL");
    case Predicate::Op::NotNull:
        return column + QStringLiteral(" IS NOT NULL");
    case Predicate::Op::In: {
        // Nothing is in an empty list, so the condition is constantly false and binds nothing.
        if (n.values.isEmpty()) return QStringLiteral("0");
        QStringList marks;
        for (const QVariant& x : n.values) {
            bindings.append(bound(x));
            marks << QStringLiteral("?");
        }
        return column + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    case Predicate::Op::Equal: {
        const QVariant x = bound(n.value);
        // In SQL "= NULL" is true for no row, so a null operand needs IS NULL. Nothing is bound,
        // as this text has no "?".
        if (isNullValue(x)) return column + QStringLiteral(" IS NULL");
        bindings.append(x);
        return column + QStringLiteral(" = ?");
    }
    case Predicate::Op::NotEqual: {
        const QVariant x = bound(n.value);
        if (isNullValue(x)) return column + QStringLiteral(" IS NOT NULL");
        bindings.append(x);
        // Null differs from every value, as in memory.
        return QStringLiteral("(%1 IS NULL OR %1 != ?)").arg(column);
    }
    case Predicate::Op::Less:
        op = "<";
        break;
    case Predicate::Op::LessEqual:
        op = "<=";
        break;
    case Predicate::Op::Greater:
        op = ">";
        break;
    case Predicate::Op::GreaterEqual:
        op = ">=";
        break;
    default:
        return QStringLiteral("0");
    }
    // If the column or the bound value is null, SQL's comparison gives NULL, and a row isn't
    // selected by that.
    bindings.append(bound(n.value));
    return column + QLatin1Char(' ') + QLatin1String(op) + QStringLiteral(" ?");
}

void checkNode(const Node& n, const Entity& entity) {
    for (const auto& c : n.children)
        checkNode(*c, entity);
    // True, And, Or, Not and Self nodes carry no key, so they have nothing more to check once
    // their children have passed.
    if (n.key.isEmpty()) return;
    // A key that one kind in the tree has is enough, even if the given entity lacks it, because
    // all the kinds' columns are searched the same way in nodeSql().
    for (const Entity* e : entity.root()->selfAndDescendants()) {
        if (e->attribute(n.key)) return;
        if (const Relationship* r = e->relationship(n.key); r && !r->toMany) return;
    }
    badKey(entity, n.key);
}

// Takes over the children of a side that has the same operator, so a && b && c becomes one And
// with three children instead of two nested ones. The order of the sides is kept, and with it the
// order of the bindings.
std::shared_ptr<const Node> combine(Predicate::Op op, const std::shared_ptr<const Node>& a,
                                    const std::shared_ptr<const Node>& b) {
    auto n = std::make_shared<Node>();
    n->op = op;
    for (const auto& side : {a, b}) {
        if (side->op == op)
            n->children.insert(n->children.end(), side->children.begin(), side->children.end());
        else
            n->children.push_back(side);
    }
    return n;
}

} // namespace

Predicate::Predicate() : node_(std::make_shared<Node>()) {}

// A null value is allowed here and in notEquals(): it asks whether the key is unset or set.
Predicate Predicate::equals(const QString& key, const QVariant& value) {
    return Predicate(leaf(Op::Equal, key, value));
}
Predicate Predicate::notEquals(const QString& key, const QVariant& value) {
    return Predicate(leaf(Op::NotEqual, key, value));
}
Predicate Predicate::less(const QString& key, const QVariant& value) {
    return Predicate(leaf(Op::Less, key, value));
}
Predicate Predicate::lessOrEqual(const QString& key, const QVariant& value) {
    return Predicate(leaf(Op::LessEqual, key, value));
}
Predicate Predicate::greater(const QString& key, const QVariant& value) {
    return Predicate(leaf(Op::Greater, key, value));
}
Predicate Predicate::greaterOrEqual(const QString& key, const QVariant& value) {
    return Predicate(leaf(Op::GreaterEqual, key, value));
}
Predicate Predicate::isNull(const QString& key) {
    return Predicate(leaf(Op::IsNull, key));
}
Predicate Predicate::notNull(const QString& key) {
    return Predicate(leaf(Op::NotNull, key));
}
Predicate Predicate::in(const QString& key, const QVariantList& values) {
    return Predicate(leaf(Op::In, key, {}, values));
}

// The object's id is read each time the condition is evaluated or written as SQL, not now. With a
// null object the condition holds for no object in memory.
Predicate Predicate::isObject(const ManagedObject* object) {
    auto n = std::make_shared<Node>();
    n->op = Op::Self;
    n->object = object;
    return Predicate(n);
}

// An always-true side is dropped, so a condition can be gathered in a loop that starts from
// Predicate().
Predicate Predicate::operator&&(const Predicate& other) const {
    if (isTrue()) return other;
    if (other.isTrue()) return *this;
    return Predicate(combine(Op::And, node_, other.node_));
}

// Here an always-true side decides the result, so a loop joining alternatives must start from the
// first of them; starting from Predicate() would stay always true.
Predicate Predicate::operator||(const Predicate& other) const {
    if (isTrue() || other.isTrue()) return Predicate();
    return Predicate(combine(Op::Or, node_, other.node_));
}

Predicate Predicate::operator!() const {
    auto n = std::make_shared<Node>();
    n->op = Op::Not;
    n->children.push_back(node_);
    return Predicate(n);
}

// Looks at the top node alone: a double negation of Predicate() holds for each object, yet isn't
// reported as true here.
bool Predicate::isTrue() const {
    return node_->op == Op::True;
}
// evaluate() reads an unknown key as null without complaint, so a misspelt key comes to light only
// here or in toSql().
void Predicate::check(const Entity& entity) const {
    checkNode(*node_, entity);
}
bool Predicate::evaluate(const ManagedObject& object) const {
    return evaluateNode(*node_, object);
}
// Appends to bindings without clearing it, so several conditions can share one list if their texts
// are joined in the order of the calls.
QString Predicate::toSql(const Entity& entity, QVariantList& bindings) const {
    return nodeSql(*node_, entity, bindings);
}

} // namespace vorn::store
