// Reading: fetches, faults and relationship loads, each row turned into one object per context.
#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/SqlValue.h"
#include "core/util/Log.h"

#include <algorithm>
#include <sqlite3.h>

namespace vorn::store {

namespace {

// A NULL link column reads as key 0, which the code below takes for "no target": loadRow resolves
// such a link at once and objectForKey answers null for it.
qint64 columnKey(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_type(stmt, column) == SQLITE_NULL ? 0
                                                            : sqlite3_column_int64(stmt, column);
}

// The "_entity IN (...)" condition for the kinds wanted from a table, or nothing when every row is.
QByteArray entityCondition(const Entity& entity, bool includeSubentities, QVariantList& bindings) {
    // A table holds a whole entity tree, so the root together with its subentities wants every row
    // and needs no condition.
    if (includeSubentities && entity.root() == &entity) return {};
    QByteArray sql = "\"_entity\" IN (";
    bool first = true;
    // Names are bound in the order of their placeholders. An entity with one subentity gives IN
    // (?,?) and two bindings; without subentities only the entity itself passes, giving IN (?).
    for (const Entity* e : entity.selfAndDescendants()) {
        if (!includeSubentities && e != &entity) continue;
        sql += first ? "?" : ",?";
        first = false;
        bindings.append(e->name());
    }
    return sql + ')';
}

// The rows a request asks for, as the tail of a SELECT: " FROM <table>[ WHERE ...]".
QByteArray fromWhere(const TableLayout& t, const Entity& entity, const FetchRequest& request,
                     QVariantList& bindings) {
    QByteArray sql = " FROM " + t.table;
    QByteArrayList conditions;
    // The kind names go into bindings before the predicate's values, in the order the conditions
    // stand in the text. Callers bind the list by position, so the two orders must stay the same.
    const QByteArray kinds = entityCondition(entity, request.includeSubentities, bindings);
    if (!kinds.isEmpty()) conditions << kinds;
    if (!request.predicate.isTrue())
        conditions << request.predicate.toSql(entity, bindings).toUtf8();
    // Each condition gets its own parentheses, so that an OR inside the predicate can't let rows
    // of other kinds through.
    if (!conditions.isEmpty()) sql += " WHERE (" + conditions.join(") AND (") + ')';
    return sql;
}

} // namespace

// Fills a state from the current row, which must have been selected with t.selectColumns because
// columns are found by position. It replaces values and links without looking for unsaved changes
// and without reporting anything, so it suits new objects and faults; a loaded object goes through
// reloadRow instead.
void ContextData::loadRow(ObjectState& s, const TableLayout& t, sqlite3_stmt* stmt, double time) {
    s.version = sqlite3_column_int64(stmt, TableLayout::kVersionColumn);
    // Column positions are kept per entity in slot order, so one index serves the attribute, its
    // column and its value.
    const std::vector<int>& attributeColumns = *t.attributeColumns.constFind(s.entity);
    const auto& attributes = s.entity->attributes();
    for (size_t i = 0; i < attributes.size(); ++i) {
        const int column = attributeColumns[i];
        // An attribute without a column, such as a transient one, has nothing to read and starts
        // again from the model's default.
        if (column >= 0)
            s.values[i] = columnValue(stmt, column, attributes[i]->type);
        else
            s.values[i] = canonicalValue(attributes[i]->defaultValue, attributes[i]->type);
    }
    const std::vector<int>& linkColumns = *t.relationshipColumns.constFind(s.entity);
    for (size_t i = 0; i < s.links.size(); ++i) {
        Link& l = s.links[i];
        const int column = linkColumns[i];
        // A relationship kept elsewhere, in a join table or in the other side's row, has no column
        // here and its link is left as it is.
        if (column < 0) continue;
        l.key = columnKey(stmt, column);
        l.target = nullptr;
        // Only the key is taken from the row; no target is read for it. Key 42 leaves the link
        // unresolved, while key 0 needs no lookup and is resolved to null straight away.
        l.resolved = l.key == 0;
        l.dirty = false;
    }
    s.readTime = time;
    s.set(ObjectState::Fault, false);
}

// Brings a loaded object up to its current row, reporting each differing value or link through
// noteUpdated as not persistent, and answers whether there was one. It overwrites what it finds,
// so the object must have no unsaved changes; materialize checks that before calling.
bool ContextData::reloadRow(ManagedObject* object, const TableLayout& t, sqlite3_stmt* stmt,
                            double time) {
    ObjectState& s = ObjectState::of(object);
    // Set even when the version turns out unchanged: the object has been compared with the store
    // now, so its staleness period starts again.
    s.readTime = time;
    // Memberships may have changed in the store without touching this row: read them anew.
    for (Link& l : s.links) {
        // A member set with unsaved changes is kept, as clearing it would disturb them; the others
        // are only marked as not loaded and cost nothing until they are asked for.
        if (l.many && l.many->loaded && !l.many->hasChanges()) {
            l.many->loaded = false;
            l.many->clearMembers();
        }
    }
    // A to-one whose key sits in the other side's row can also change while this row's version
    // stays the same, so it has to be reset before the version check below.
    for (const Relationship* r : s.entity->relationships())
        if (!r->toMany && schema->link(*r).storage == LinkStorage::InverseColumn)
            s.links[size_t(r->slot)].resolved = false;
    const qint64 version = sqlite3_column_int64(stmt, TableLayout::kVersionColumn);
    // An equal version means that no column of this row changed, so the comparison is skipped. The
    // answer is false even though memberships were dropped above.
    if (version == s.version) return false;
    s.version = version;
    bool changed = false;
    const std::vector<int>& attributeColumns = *t.attributeColumns.constFind(s.entity);
    const auto& attributes = s.entity->attributes();
    for (size_t i = 0; i < attributes.size(); ++i) {
        const int column = attributeColumns[i];
        if (column < 0) continue;
        QVariant v = columnValue(stmt, column, attributes[i]->type);
        // Nullness is compared separately because a null and an empty value of the same type can
        // compare equal, and a change from one to the other must still be noticed.
        if (v == s.values[i] && v.isNull() == s.values[i].isNull()) continue;
        s.values[i] = std::move(v);
        noteUpdated(object, attributes[i]->name, false);
        changed = true;
    }
    const std::vector<int>& linkColumns = *t.relationshipColumns.constFind(s.entity);
    for (const Relationship* r : s.entity->relationships()) {
        const int column = linkColumns[size_t(r->slot)];
        if (column < 0) continue;
        Link& l = s.links[size_t(r->slot)];
        const qint64 key = columnKey(stmt, column);
        if (key == l.key) continue;
        // The object has moved from one owner's set to another's, so both loaded sets are out of
        // date. When the key goes from 5 to 8, the sets of 5 and 8 are dropped; this must happen
        // before l.key is overwritten, or the old owner would be lost.
        if (r->inverse && r->inverse->toMany) {
            unloadInverseMany(*r, l.key);
            unloadInverseMany(*r, key);
        }
        l.key = key;
        l.target = nullptr;
        l.resolved = key == 0;
        noteUpdated(object, r->name, false);
        changed = true;
    }
    return changed;
}

// Drops the loaded member set on the far side of a to-one so that it is read again when next
// needed. Key 0 means there was no owner, and an owner not registered in this context holds no set
// to drop.
void ContextData::unloadInverseMany(const Relationship& r, qint64 targetKey) {
    if (targetKey <= 0 || !r.inverse) return;
    ManagedObject* target = byKey[size_t(schema->table(*r.destination).index)].value(targetKey);
    if (!target) return;
    ObjectState& t = ObjectState::of(target);
    // The table is shared by a whole entity tree, so the object under this key may be of a kind
    // that lacks the inverse. Its links must not be indexed with a slot that belongs to another
    // kind.
    if (!t.entity->isKindOf(*r.inverse->owner)) return;
    Link& l = t.links[size_t(r.inverse->slot)];
    if (l.many && l.many->loaded) {
        l.many->loaded = false;
        l.many->clearMembers();
    }
}

// Turns the current row into the one object this context has for its key. A registered object is
// reused, so pointers held elsewhere stay valid and unsaved changes survive; otherwise one is
// created and filled. A row of an unknown entity gives null, so callers have to check the answer.
ManagedObject* ContextData::materialize(const TableLayout& t, sqlite3_stmt* stmt, double time) {
    const qint64 key = sqlite3_column_int64(stmt, TableLayout::kKeyColumn);
    const auto* name =
        reinterpret_cast<const char*>(sqlite3_column_text(stmt, TableLayout::kEntityColumn));
    const Entity* entity =
        t.entityForName(name, sqlite3_column_bytes(stmt, TableLayout::kEntityColumn));
    if (!entity) {
        logMessage(QStringLiteral("Store %1: row %2 of %3 has the unknown entity \"%4\"; skipped")
                       .arg(store->path())
                       .arg(key)
                       .arg(t.root->name(), QString::fromUtf8(name)));
        return nullptr;
    }
    auto& table = byKey[size_t(t.index)];
    auto it = table.constFind(key);
    if (it != table.cend()) {
        ManagedObject* object = *it;
        ObjectState& s = ObjectState::of(object);
        // The row in hand already has all the columns, so a fault is filled here without a query
        // of its own.
        if (s.has(ObjectState::Fault)) {
            loadRow(s, t, stmt, time);
            object->awakeFromFetch();
        } else if (!s.has(ObjectState::Deleted) && !s.has(ObjectState::Inserted) &&
                   staleness >= 0 && time - s.readTime >= staleness && !s.hasChanges()) {
            // Reached only for a stored object without unsaved changes that was last read at least
            // staleness ago. With staleness 5, an object read at 100 is left alone at 103 and
            // compared again at 105; a negative staleness rules this out altogether.
            reloadRow(object, t, stmt, time);
        }
        return object;
    }
    ManagedObject* object = createObject(*entity, key, 0);
    loadRow(ObjectState::of(object), t, stmt, time);
    // Called after loadRow, so that an override finds values and links in place.
    object->awakeFromFetch();
    return object;
}

// Fills one fault, in a child context from the parent's object and otherwise from its row, found
// by primary key. When it answers false the object is no longer a fault but is marked Gone, so it
// stays usable as an empty object.
bool ContextData::loadFault(ObjectState& s) {
    const double time = now();
    if (parent) {
        copyFromParent(s, time);
        s.self->awakeFromFetch();
        return true;
    }
    const TableLayout& t = schema->table(*s.entity);
    Result<Statement> st = connection()->prepare(
        "SELECT " + t.selectColumns + " FROM " + t.table + " WHERE \"_pk\" = ?",
        QStringLiteral("4E1FA39D-C7B3-4409-AC97-DC9869695CDF"));
    // Starts out as an error, so that a failed prepare takes the same way below as a failed step.
    int rc = SQLITE_ERROR;
    if (st.ok()) {
        sqlite3_bind_int64(st->handle(), 1, s.key);
        rc = st->step();
    }
    if (rc == SQLITE_ROW) {
        loadRow(s, t, st->handle(), time);
        s.self->awakeFromFetch();
        return true;
    }
    // SQLITE_DONE means that no row has this key, which is an ordinary outcome and isn't logged.
    // The message takes its error from the statement when prepare failed and from the connection
    // when the step did.
    if (rc != SQLITE_DONE)
        logMessage(
            QStringLiteral("Couldn't load an object of %1: %2")
                .arg(s.entity->name(),
                     st.ok()
                         ? connection()
                               ->error(rc, QStringLiteral("31FAC0F3-4023-48EF-B870-522ABE4657F6"),
                                       {})
                               .toString()
                         : st.error().toString()));
    // No row: the object reads as empty and counts as gone.
    s.set(ObjectState::Fault, false);
    s.set(ObjectState::Gone, true);
    // With no row behind the object, its links count as settled, so that none is left waiting for
    // a lookup.
    for (Link& l : s.links)
        l.resolved = true;
    return false;
}

// Looks for the key among the registered objects first and queries the table only when it isn't
// there. The object may be of any kind in the entity's tree, so a caller that needs a certain kind
// must check it. Key 0, a missing row and a logged failure all give null.
ManagedObject* ContextData::objectForKey(const Entity& anyOfTree, qint64 key) {
    if (key == 0) return nullptr;
    const TableLayout& t = schema->table(anyOfTree);
    // Objects under temporary keys are found only here, as they have no row yet. A registered
    // object may still be a fault, hence the fire before it is handed out.
    if (ManagedObject* o = byKey[size_t(t.index)].value(key)) {
        fire(ObjectState::of(o));
        return o;
    }
    Result<Statement> st = connection()->prepare(
        "SELECT " + t.selectColumns + " FROM " + t.table + " WHERE \"_pk\" = ?",
        QStringLiteral("FFE8BD2C-07B7-4DE1-9DD6-FF2B97AAEB17"));
    if (!st.ok()) {
        logMessage(st.error().toString());
        return nullptr;
    }
    sqlite3_bind_int64(st->handle(), 1, key);
    const int rc = st->step();
    if (rc == SQLITE_ROW) return materialize(t, st->handle(), now());
    if (rc != SQLITE_DONE)
        logMessage(connection()
                       ->error(rc, QStringLiteral("E4740871-9369-4ACD-9AA3-E9B2D8B65C17"), {})
                       .toString());
    return nullptr;
}

// Gives this child context's own counterpart of a parent's object. The first request creates it
// and enters it in byParentObject, so later requests for the same parent object get the same one.
// The tie runs through parentObject and not through the key, which is a temporary one of this
// context's own.
ManagedObject* ContextData::childFor(ManagedObject* parentObject) {
    if (!parentObject) return nullptr;
    if (ManagedObject* o = byParentObject.value(parentObject)) return o;
    const ObjectState& p = ObjectState::of(parentObject);
    // Created as a fault, so no values are copied until they are needed.
    ManagedObject* object = createObject(*p.entity, newTemporaryKey(), ObjectState::Fault);
    ObjectState::of(object).parentObject = parentObject;
    byParentObject.insert(parentObject, object);
    return object;
}

// Takes over the parent object's values as they stand now, saved or not, and resets the links. It
// overwrites this object's own values, so fetch calls it only when the object has no changes.
void ContextData::copyFromParent(ObjectState& s, double time) {
    ObjectState& p = ObjectState::of(s.parentObject);
    // The parent's object may be a fault itself. Its own context has to load it first, or its
    // unloaded values would be copied.
    p.data->fire(p);
    s.values = p.values;
    s.version = p.version;
    // The parent's links lead to objects of the parent context, which must not get mixed into this
    // one. They are therefore not copied but reset, to be resolved to this context's own objects.
    for (Link& l : s.links) {
        l.target = nullptr;
        l.resolved = false;
        l.dirty = false;
        if (l.many && !l.many->hasChanges()) {
            l.many->loaded = false;
            l.many->clearMembers();
        }
    }
    s.readTime = time;
    s.set(ObjectState::Fault, false);
    // An object that the parent has deleted, or found to be gone, counts as gone here too.
    if (p.has(ObjectState::Deleted) || p.has(ObjectState::Gone)) s.set(ObjectState::Gone, true);
}

// Rebuilds a to-many's members in two steps: first the stored ones, which for a child context are
// the parent's current members, then this context's unsaved removals and additions on top. A new
// object with neither a row nor a parent object skips the first step and gets only its additions.
void ContextData::loadStoredMembers(ManagedObject* object, const Relationship& r,
                                    ToManyLinks& links) {
    ObjectState& s = ObjectState::of(object);
    QList<ManagedObject*> stored;
    if (s.parentObject) {
        for (ManagedObject* p : s.parentObject->toMany(r.name))
            stored.append(childFor(p));
    } else if (!parent && s.key > 0) {
        const RelationshipLayout& l = schema->link(r);
        const TableLayout& t = schema->table(*r.destination);
        QByteArray sql;
        QVariantList bindings;
        // Either query selects the members' full rows, so materialize needs no further query per
        // member. A join table supplies the members' keys, while otherwise each member's row names
        // its owner in inverseColumn.
        if (l.storage == LinkStorage::JoinTable) {
            sql = "SELECT " + t.selectColumns + " FROM " + t.table + " WHERE \"_pk\" IN (SELECT " +
                  l.otherColumn + " FROM " + l.joinTable + " WHERE " + l.ownColumn + " = ?)";
        } else {
            sql = "SELECT " + t.selectColumns + " FROM " + t.table + " WHERE " + l.inverseColumn +
                  " = ?";
        }
        const QByteArray kinds = entityCondition(*r.destination, true, bindings);
        if (!kinds.isEmpty()) sql += " AND " + kinds;
        Result<Statement> st =
            connection()->prepare(sql, QStringLiteral("1A76E18B-BA20-4C7A-837D-D0A473121B71"));
        if (st.ok()) {
            // The owner's key is the first placeholder in both queries and the kind names are
            // appended after it, hence the i + 2 below. With two kinds the key is bound at 1 and
            // the names at 2 and 3.
            sqlite3_bind_int64(st->handle(), 1, s.key);
            for (int i = 0; i < bindings.size(); ++i)
                bindSqlValue(st->handle(), i + 2, bindings[i]);
            const double time = now();
            int rc;
            while ((rc = st->step()) == SQLITE_ROW)
                if (ManagedObject* o = materialize(t, st->handle(), time)) stored.append(o);
            if (rc != SQLITE_DONE)
                logMessage(
                    QStringLiteral("Couldn't read %1.%2: %3")
                        .arg(r.owner->name(), r.name,
                             connection()
                                 ->error(rc, QStringLiteral("41D8C5BC-33EE-491D-B78B-F4139121A117"),
                                         {})
                                 .toString()));
        } else {
            logMessage(st.error().toString());
        }
    }
    // Reading rows can run awakeFromFetch on the members, so the list is cleared and filled only
    // after the reading is done.
    links.clearMembers();
    for (ManagedObject* o : stored) {
        const ObjectState& m = ObjectState::of(o);
        // The rows still show members that were deleted or taken out here but not yet saved, so
        // these are left out.
        if (m.has(ObjectState::Deleted) || links.removed.contains(o)) continue;
        if (r.inverse && !r.inverse->toMany) {
            // A member whose own link was moved elsewhere in memory no longer counts.
            const Link& back = m.links[size_t(r.inverse->slot)];
            if (back.resolved && back.target != object) continue;
        }
        links.append(o);
    }
    // Unsaved additions follow the stored members. The contains check keeps a member that the
    // store already has from being listed twice.
    for (ManagedObject* o : std::as_const(links.added))
        if (!ObjectState::of(o).has(ObjectState::Deleted) && !links.contains(o)) links.append(o);
}

// Finds the target of a to-one whose key is kept in the target's own row, by looking for a row
// that names this object. The relationship must have an inverse, because each candidate's own link
// is checked through the inverse's slot.
ManagedObject* ContextData::loadInverseToOne(ManagedObject* object, const Relationship& r) {
    ObjectState& s = ObjectState::of(object);
    // An object that was never saved has no key that a row could refer to.
    if (s.key <= 0) return nullptr;
    const RelationshipLayout& l = schema->link(r);
    const TableLayout& t = schema->table(*r.destination);
    Result<Statement> st = connection()->prepare(
        "SELECT " + t.selectColumns + " FROM " + t.table + " WHERE " + l.inverseColumn + " = ?",
        QStringLiteral("5E421A98-AAC7-4662-B61A-1BB529843DD8"));
    if (!st.ok()) {
        logMessage(st.error().toString());
        return nullptr;
    }
    sqlite3_bind_int64(st->handle(), 1, s.key);
    const double time = now();
    // The rows may lag behind memory, so a match is only a candidate. One that is deleted here, is
    // of another kind or has been linked elsewhere is passed over and the next row is tried.
    while (st->step() == SQLITE_ROW) {
        ManagedObject* o = materialize(t, st->handle(), time);
        if (!o) continue;
        const ObjectState& m = ObjectState::of(o);
        if (m.has(ObjectState::Deleted) || !m.entity->isKindOf(*r.destination)) continue;
        const Link& back = m.links[size_t(r.inverse->slot)];
        // An unresolved back link has nothing newer than its key, so the row's word stands. A
        // resolved one has to point at this very object.
        if (back.resolved && back.target != object) continue;
        return o;
    }
    return nullptr;
}

// Asks only whether the row is there, without creating or loading an object. A failed query comes
// back as an error, so that it can't be mistaken for a missing row.
Result<bool> ContextData::rowExists(const Entity& entity, qint64 key) {
    const TableLayout& t = schema->table(entity);
    Result<Statement> st =
        connection()->prepare("SELECT 1 FROM " + t.table + " WHERE \"_pk\" = ?",
                              QStringLiteral("A0DD7C03-9369-47D3-BF46-E81EDAEF15C8"));
    if (!st.ok()) return st.error();
    sqlite3_bind_int64(st->handle(), 1, key);
    const int rc = st->step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return connection()->error(rc, QStringLiteral("9E6C1FF7-C334-451B-82C6-117910085869"),
                               QStringLiteral("looking for a row"));
}

// Collects the answer in stages: the matching rows, or in a child context the parent's matches,
// then unsaved objects that match only in memory, and last the filter, sort and limit. Stored
// values decide which rows come back, so objects with unsaved changes are tested again by their
// current values. An unknown sort key throws, while a failing store gives an error result.
Result<QList<ManagedObject*>> ContextData::fetch(const FetchRequest& request) {
    waitForSaveAside();
    const Entity& entity = model.requireEntity(request.entityName);
    request.predicate.check(entity);
    for (const SortDescriptor& d : request.sort)
        if (!entity.attribute(d.key))
            throw InternalErrorException(QStringLiteral("%1 has no attribute %2 to sort by")
                                             .arg(entity.name(), d.key)
                                             .toStdString());
    // Each fetch stamps the objects it takes with its own number, which shows duplicates without a
    // separate set. After 4294967295 the counter wraps and goes on with 1, so 0 never serves as a
    // mark.
    if (++fetchGeneration == 0) ++fetchGeneration;
    const quint32 mark = fetchGeneration;
    auto wantedKind = [&](const Entity* e) {
        return request.includeSubentities ? e->isKindOf(entity) : e == &entity;
    };
    const bool predicated = !request.predicate.isTrue();
    QList<ManagedObject*> result;
    bool sortInMemory = false;

    if (parent) {
        // Sort, filter and limit aren't passed on. Changes in this context can still add or drop
        // objects, so a limit applied by the parent could leave too few; all three are applied at
        // the end.
        FetchRequest fromParent;
        fromParent.entityName = request.entityName;
        fromParent.predicate = request.predicate;
        fromParent.includeSubentities = request.includeSubentities;
        Result<QList<ManagedObject*>> parents = parent->fetch(fromParent);
        if (!parents.ok()) return parents.error();
        const double time = now();
        for (ManagedObject* p : *parents) {
            ManagedObject* o = childFor(p);
            ObjectState& s = ObjectState::of(o);
            if (s.has(ObjectState::Deleted)) continue;
            // An unchanged object follows its parent's current values.
            if (!s.has(ObjectState::Fault) && !s.hasChanges()) copyFromParent(s, time);
            // The parent matched its own values, so an object changed here has to match with the
            // changed ones as well.
            if (s.hasChanges() && predicated && !request.predicate.evaluate(*o)) continue;
            s.mark = mark;
            result.append(o);
        }
        sortInMemory = true;
    } else {
        const TableLayout& t = schema->table(entity);
        QVariantList bindings;
        QByteArray sql = "SELECT " + t.selectColumns + fromWhere(t, entity, request, bindings);
        if (!request.sort.empty()) {
            QByteArrayList order;
            for (const SortDescriptor& d : request.sort)
                order << StoreSchema::quoted(d.key) + (d.ascending ? " ASC" : " DESC");
            sql += " ORDER BY " + order.join(", ");
        }
        const bool pendingChanges = request.includePendingChanges && hasUnsavedIn(t);
        // The limit goes into the SQL only when every row read will count. With limit 10 and a
        // filter that rejects 3 of the first 10 rows, a LIMIT here would give 7 objects although
        // more might match.
        if (request.limit > 0 && !pendingChanges && !request.filter)
            sql += " LIMIT " + QByteArray::number(request.limit);
        Result<Statement> st =
            connection()->prepare(sql, QStringLiteral("80841693-9824-4870-AD13-9210D7C4202F"));
        if (!st.ok()) return st.error();
        for (int i = 0; i < bindings.size(); ++i)
            bindSqlValue(st->handle(), i + 1, bindings[i]);
        const double time = now();
        int rc;
        while ((rc = st->step()) == SQLITE_ROW) {
            ManagedObject* o = materialize(t, st->handle(), time);
            if (!o) continue;
            ObjectState& s = ObjectState::of(o);
            if (s.has(ObjectState::Deleted)) continue;
            // The row matched by its stored values. An object stored with 5 and changed to 9 must
            // not answer a request for values below 6. The SQL also ordered it by the old value,
            // so one changed object makes a new sort necessary.
            if (request.includePendingChanges && s.hasChanges()) {
                if (predicated && !request.predicate.evaluate(*o)) continue;
                sortInMemory = true;
            }
            s.mark = mark;
            result.append(o);
        }
        if (rc != SQLITE_DONE)
            return connection()->error(rc, QStringLiteral("045D3EDE-17CB-44F4-82B9-D7444D3B4C96"),
                                       QStringLiteral("fetching %1").arg(request.entityName));
    }

    // Unsaved objects that match now but whose rows don't (or don't exist yet).
    auto consider = [&](ManagedObject* o) {
        ObjectState& s = ObjectState::of(o);
        // The inserted and updated sets mix all entities, so the kind is checked here, where no
        // SQL condition has done it. An object with the current mark is already in the result.
        if (s.mark == mark || s.has(ObjectState::Deleted) || !wantedKind(s.entity)) return;
        if (predicated && !request.predicate.evaluate(*o)) return;
        s.mark = mark;
        result.append(o);
        sortInMemory = true;
    };
    // A child context takes its unsaved objects into account even when the request doesn't ask for
    // pending changes.
    if (request.includePendingChanges || parent) {
        for (ManagedObject* o : inserted)
            consider(o);
        for (ManagedObject* o : std::as_const(updated))
            consider(o);
    }

    // Runs before the limit, so that only accepted objects count towards it.
    if (request.filter) result.removeIf([&](ManagedObject* o) { return !request.filter(*o); });
    if (sortInMemory && !request.sort.empty()) {
        std::vector<const Attribute*> keys;
        for (const SortDescriptor& d : request.sort)
            keys.push_back(entity.attribute(d.key));
        // The first key that differs decides. Objects equal in all keys answer false both ways, as
        // a sort comparison must, and the stable sort keeps them in the order they were collected.
        std::stable_sort(result.begin(), result.end(), [&](ManagedObject* a, ManagedObject* b) {
            for (size_t i = 0; i < keys.size(); ++i) {
                const int c = compareValues(a->value(*keys[i]), b->value(*keys[i]));
                if (c != 0) return request.sort[i].ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    // Takes effect when LIMIT couldn't go into the SQL. It comes after the sort, so the first
    // objects in the requested order are the ones kept; a limit of 0 keeps them all.
    if (request.limit > 0 && result.size() > request.limit) result.resize(request.limit);
    return result;
}

// No value means that the count can't be had from SQL and the caller must find it another way,
// whereas an error result means that the query was tried and failed.
std::optional<Result<int>> ContextData::countStoredRows(const FetchRequest& request) {
    waitForSaveAside();
    // A child context takes its objects from the parent and not from rows, and a filter needs the
    // objects themselves.
    if (parent || request.filter) return std::nullopt;
    const Entity& entity = model.requireEntity(request.entityName);
    const TableLayout& t = schema->table(entity);
    // Only where the rows as saved are the whole answer: nothing unsaved in the table.
    if (hasUnsavedIn(t)) return std::nullopt;
    request.predicate.check(entity);
    QVariantList bindings;
    const QByteArray sql = "SELECT count(*)" + fromWhere(t, entity, request, bindings);
    Result<Statement> st =
        connection()->prepare(sql, QStringLiteral("5B0E7C41-93D2-4A8F-B6E5-2C1D08F7A934"));
    if (!st.ok()) return Result<int>(st.error());
    for (int i = 0; i < bindings.size(); ++i)
        bindSqlValue(st->handle(), i + 1, bindings[i]);
    const int rc = st->step();
    // count(*) gives one row even when nothing matches, so any other outcome is a failure.
    if (rc != SQLITE_ROW)
        return Result<int>(
            connection()->error(rc, QStringLiteral("E2A9D4F6-0C71-4B38-9E15-7F3B6A08C2D4"),
                                QStringLiteral("counting %1").arg(request.entityName)));
    const int rows = sqlite3_column_int(st->handle(), 0);
    // A LIMIT would apply to the single row of the count and not to the rows counted, so the limit
    // is applied here: 12 matches with limit 10 count as 10.
    return Result<int>(request.limit > 0 ? std::min(rows, request.limit) : rows);
}

// Lets SQLite group the rows by owner, so the objects holding the values are never created. The
// owners are, through objectForKey, which may run a query for each one not yet registered. An
// owner without a non-null value is absent from the hash.
std::optional<Result<QHash<ManagedObject*, QVariant>>>
ContextData::greatestStoredBy(const FetchRequest& request, const QString& by,
                              const QString& attribute) {
    using Greatest = Result<QHash<ManagedObject*, QVariant>>;
    waitForSaveAside();
    if (parent || request.filter) return std::nullopt;
    const Entity& entity = model.requireEntity(request.entityName);
    const TableLayout& t = schema->table(entity);
    if (hasUnsavedIn(t)) return std::nullopt;
    const Relationship* link = entity.relationship(by);
    const Attribute* value = entity.attribute(attribute);
    if (!link || !link->isToOne() || !value)
        throw InternalErrorException(QStringLiteral("%1 has no to-one %2 or no attribute %3")
                                         .arg(entity.name(), by, attribute)
                                         .toStdString());
    const int linkColumn = t.relationshipColumns.value(&entity)[size_t(link->slot)];
    const int valueColumn = t.attributeColumns.value(&entity)[size_t(value->slot)];
    // A to-one kept in the other side's row, or a transient attribute, has no column that the
    // query could use.
    if (linkColumn < 0 || valueColumn < 0) return std::nullopt;
    request.predicate.check(entity);
    QVariantList bindings;
    // Column numbers count from the start of the SELECT, where the fixed columns come first, while
    // t.columns lists the data columns alone. The number kFirstDataColumn therefore becomes index
    // 0.
    const QByteArray& key = t.columns[size_t(linkColumn - TableLayout::kFirstDataColumn)];
    const QByteArray& column = t.columns[size_t(valueColumn - TableLayout::kFirstDataColumn)];
    // The inner SELECT applies the request and the outer one drops nulls and groups. Rows with (k,
    // v) of (7, 3), (7, 9), (8, null) and (null, 4) give the single answer 7 with 9.
    const QByteArray sql = "SELECT k, max(v) FROM (SELECT " + key + " AS k, " + column +
                           " AS v" + fromWhere(t, entity, request, bindings) +
                           ") WHERE k IS NOT NULL AND v IS NOT NULL GROUP BY k";
    Result<Statement> st =
        connection()->prepare(sql, QStringLiteral("9C3E5A17-64B2-4F0D-8E6A-1D7B2C49F305"));
    if (!st.ok()) return Greatest(st.error());
    for (int i = 0; i < bindings.size(); ++i)
        bindSqlValue(st->handle(), i + 1, bindings[i]);
    QHash<ManagedObject*, QVariant> greatest;
    int rc;
    // An owner whose key leads to no object is left out.
    while ((rc = st->step()) == SQLITE_ROW)
        if (ManagedObject* owner = objectForKey(*link->destination, columnKey(st->handle(), 0)))
            greatest.insert(owner, columnValue(st->handle(), 1, value->type));
    if (rc != SQLITE_DONE)
        return Greatest(
            connection()->error(rc, QStringLiteral("4B81D0E6-2F97-4C3A-A5D8-70E9C16B3F42"),
                                QStringLiteral("the greatest %1 of %2 by %3")
                                    .arg(attribute, request.entityName, by)));
    return Greatest(std::move(greatest));
}

// Compares tables and not entities, so an unsaved change to any kind in the same tree counts. That
// can say yes for a change that wouldn't affect the request, which costs only the shortcut. The
// comparison by address relies on the schema handing out the same layout for the same table.
bool ContextData::hasUnsavedIn(const TableLayout& t) const {
    const auto inTable = [&](ManagedObject* o) {
        return &schema->table(*ObjectState::of(o).entity) == &t;
    };
    return std::any_of(inserted.begin(), inserted.end(), inTable) ||
           std::any_of(updated.begin(), updated.end(), inTable) ||
           std::any_of(deleted.begin(), deleted.end(), inTable);
}

} // namespace vorn::store
