/*
 * Reads an object's current row from the store and merges it into the live object. readStoredRow
 * turns the row into a StoredRow laid out by slot, and adoptRow applies one to the object,
 * attributes first, then links, then version and read time. For a property with local changes, the
 * caller's keepLocal decides which side wins. Either way the stored value becomes the new base,
 * and the dirty flags are worked out again against it.
 */
#include "core/store/StoredRow.h"

#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/SqlValue.h"

#include <sqlite3.h>

namespace vorn::store {

namespace {

bool sameValue(const QVariant& a, const QVariant& b) {
    // Variants can compare equal when one is null and the other holds its type's default, such as
    // a null and an empty string, so nullness is compared too.
    return a == b && a.isNull() == b.isNull();
}

// The layout's column numbers serve directly as result indexes, so stmt must select exactly
// t.selectColumns, in order. The entity must belong to t's tree, as the lookups are dereferenced
// unchecked.
StoredRow rowFromStatement(const ObjectState& s, const TableLayout& t, sqlite3_stmt* stmt) {
    StoredRow row;
    row.version = sqlite3_column_int64(stmt, TableLayout::kVersionColumn);
    const std::vector<int>& attributeColumns = *t.attributeColumns.constFind(s.entity);
    const auto& attributes = s.entity->attributes();
    row.values.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i)
        if (attributeColumns[i] >= 0)
            row.values[i] = columnValue(stmt, attributeColumns[i], attributes[i]->type);
    const std::vector<int>& linkColumns = *t.relationshipColumns.constFind(s.entity);
    // Three cases share this number: -1 means the link isn't kept in this row, 0 a null key
    // column, and anything else is the destination's key.
    row.keys.assign(s.links.size(), -1);
    for (size_t i = 0; i < s.links.size(); ++i)
        if (linkColumns[i] >= 0)
            row.keys[i] = sqlite3_column_type(stmt, linkColumns[i]) == SQLITE_NULL
                              ? 0
                              : sqlite3_column_int64(stmt, linkColumns[i]);
    return row;
}

void adoptAttributes(ContextData& d, ManagedObject* object, const StoredRow& row,
                     const KeepLocal& keepLocal) {
    ObjectState& s = ObjectState::of(object);
    const auto& attributes = s.entity->attributes();
    // With no committed values yet, the current ones serve as the base. Example: base A, local B,
    // stored C gives storeChanged; if keepLocal agrees, B stays, C becomes the base and the slot
    // remains dirty.
    const std::vector<QVariant> base = s.committed.empty() ? s.values : s.committed;
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i]->transient) continue;
        const bool storeChanged = !sameValue(row.values[i], base[i]);
        if (s.dirty.test(i) && keepLocal(attributes[i]->name, storeChanged)) continue;
        if (!sameValue(s.values[i], row.values[i])) {
            s.values[i] = row.values[i];
            d.noteUpdated(object, attributes[i]->name, false);
        }
    }
    s.committed = row.values;
    for (size_t i = 0; i < attributes.size(); ++i) {
        // The row has nothing for transient slots, so their base follows the current value.
        if (attributes[i]->transient) {
            s.committed[i] = s.values[i];
            continue;
        }
        // A kept local value that equals the stored one turns clean here.
        s.dirty.set(i, !sameValue(s.values[i], s.committed[i]));
    }
}

void adoptLinks(ContextData& d, ManagedObject* object, const StoredRow& row,
                const KeepLocal& keepLocal) {
    ObjectState& s = ObjectState::of(object);
    for (const Relationship* r : s.entity->relationships()) {
        const size_t slot = size_t(r->slot);
        Link& l = s.links[slot];
        if (row.keys[slot] < 0) {
            // A to-many list with pending changes is left alone; otherwise it is emptied and
            // marked not loaded.
            if (l.many && !l.many->hasChanges()) {
                l.many->loaded = false;
                l.many->clearMembers();
            }
            continue;
        }
        const qint64 stored = row.keys[slot];
        const bool storeChanged = stored != l.key;
        if (l.dirty && keepLocal(r->name, storeChanged)) {
            // The local target stays while the key moves to the stored one. With a target of key
            // 7, a stored 7 makes the link clean and a stored 9 leaves it dirty.
            l.key = stored;
            l.dirty = d.keyOf(l.target) != stored || d.keyOf(l.target) < 0;
            continue;
        }
        if (storeChanged || l.dirty) {
            if (r->inverse && r->inverse->toMany) {
                // Must run before the key and target are overwritten: the lists of the old, stored
                // and locally chosen destinations may all be out of date.
                d.unloadInverseMany(*r, l.key);
                d.unloadInverseMany(*r, stored);
                if (l.target) d.unloadInverseMany(*r, ObjectState::of(l.target).key);
            }
            l.key = stored;
            l.target = nullptr;
            // A null link has nothing to look up; any other key is left unresolved, with its
            // target cleared.
            l.resolved = stored == 0;
            l.dirty = false;
            d.noteUpdated(object, r->name, false);
        }
    }
}

} // namespace

Result<std::optional<StoredRow>> readStoredRow(ContextData& d, const ObjectState& s) {
    const TableLayout& t = d.schema->table(*s.entity);
    Result<Statement> st = d.connection()->prepare(
        "SELECT " + t.selectColumns + " FROM " + t.table + " WHERE \"_pk\" = ?",
        QStringLiteral("E0D72DDD-3237-4DC6-965C-00D7376F9801"));
    if (!st.ok()) return st.error();
    sqlite3_bind_int64(st->handle(), 1, s.key);
    const int rc = st->step();
    if (rc == SQLITE_DONE) return std::optional<StoredRow>();
    if (rc != SQLITE_ROW)
        return d.connection()->error(rc, QStringLiteral("860415B7-4AA1-43F8-9564-2B3BA09C8913"),
                                     QStringLiteral("reading a row"));
    return std::optional<StoredRow>(rowFromStatement(s, t, st->handle()));
}

void adoptRow(ContextData& d, ManagedObject* object, const StoredRow& row,
              const KeepLocal& keepLocal) {
    adoptAttributes(d, object, row, keepLocal);
    adoptLinks(d, object, row, keepLocal);
    ObjectState& s = ObjectState::of(object);
    // Taken even where local values were kept, since the row is now their base.
    s.version = row.version;
    s.readTime = ContextData::now();
}

} // namespace vorn::store
