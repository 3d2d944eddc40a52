/*
 * Writes one save's inserts, updates, join rows and deletes to SQLite and, after the commit,
 * brings the objects in memory in line with their rows. New keys are handed out first and kept in
 * newKeys_, so a row can refer to an object whose own row isn't written yet. Rows found deleted by
 * another connection are noted in goneTargets_ and goneObjects_, which the later steps read, so
 * the updates have to come before the join rows.
 */
#include "core/store/SaveTransaction.h"

#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/SqlValue.h"
#include "core/store/StoreError.h"
#include "core/store/StoredRow.h"

#include <sqlite3.h>

namespace vorn::store {

SaveTransaction::SaveTransaction(ContextData& d, std::vector<ManagedObject*> inserts,
                                 std::vector<ManagedObject*> updates,
                                 std::vector<ManagedObject*> deletes)
    : d_(d), c_(*d.ownConnection), toInsert_(std::move(inserts)), toUpdate_(std::move(updates)),
      toDelete_(std::move(deletes)) {}

// Gives the key a row may use to refer to o, or 0 for none, as for an object that is deleted or
// gone. A new object has no positive key of its own until settle(), so its key comes from
// newKeys_.
qint64 SaveTransaction::keyFor(ManagedObject* o) const {
    if (!o || goneTargets_.contains(o)) return 0;
    const ObjectState& s = ObjectState::of(o);
    if (s.has(ObjectState::Deleted) || s.has(ObjectState::Gone)) return 0;
    return s.key > 0 ? s.key : newKeys_.value(o, 0);
}

// An unresolved link hands back its stored key; going by its target could give 0 and clear the
// link in the row.
qint64 SaveTransaction::linkKey(const Link& l) const {
    return l.resolved ? keyFor(l.target) : l.key;
}

// Each table's counter is read from the store at its first new object and then counts on in
// memory: with a sequence of 7 and a highest _pk of 5, the first two objects get 8 and 9.
Status SaveTransaction::allocateKeys() {
    std::vector<qint64> nextKey(d_.schema->tables().size(), 0);
    for (ManagedObject* o : toInsert_) {
        const TableLayout& t = d_.schema->table(*ObjectState::of(o).entity);
        qint64& next = nextKey[size_t(t.index)];
        if (next == 0) {
            // The sequence remembers keys of deleted rows, so they aren't used again; the highest
            // _pk covers a table that has no sequence row.
            Result<Statement> st = c_.prepare(
                "SELECT max(ifnull((SELECT \"seq\" FROM sqlite_sequence WHERE \"name\" = ?), 0), "
                "ifnull((SELECT max(\"_pk\") FROM " +
                    t.table + "), 0))",
                QStringLiteral("0FE0A377-ED36-446A-8690-5C03EE756248"));
            if (!st.ok()) return st.error();
            const QByteArray name = t.root->name().toUtf8();
            sqlite3_bind_text(st->handle(), 1, name.constData(), int(name.size()),
                              SQLITE_TRANSIENT);
            const int rc = st->step();
            if (rc != SQLITE_ROW)
                return c_.error(rc, QStringLiteral("9CA47591-2DEB-47D1-A282-7B4CAAABF9ED"),
                                QStringLiteral("allocating keys"));
            next = sqlite3_column_int64(st->handle(), 0) + 1;
        }
        newKeys_.insert(o, next++);
    }
    return {};
}

// Has to run before the object's columns are bound: for a target put in goneTargets_, keyFor()
// gives 0 and bindColumns() writes NULL.
Status SaveTransaction::checkTargets(ManagedObject* o) {
    ObjectState& s = ObjectState::of(o);
    for (const Relationship* r : s.entity->relationships()) {
        const Link& l = s.links[size_t(r->slot)];
        if (r->toMany || !l.dirty || !l.target ||
            d_.schema->link(*r).storage != LinkStorage::Column)
            continue;
        const ObjectState& t = ObjectState::of(l.target);
        if (t.key <= 0 || goneTargets_.contains(l.target)) continue;
        Result<bool> exists = d_.rowExists(*t.entity, t.key);
        if (!exists.ok()) return exists.error();
        if (!*exists) goneTargets_.insert(l.target);
    }
    return {};
}

// Binds one parameter per table column, starting at first. A source of 0 or more is an attribute
// index; -2 and below is a link slot, so -2 is slot 0 and -5 is slot 3; -1 has no value in this
// entity and becomes NULL.
void SaveTransaction::bindColumns(sqlite3_stmt* stmt, const TableLayout& t, ObjectState& s,
                                  int first) const {
    const std::vector<int>& sources = *t.columnSources.constFind(s.entity);
    for (size_t i = 0; i < sources.size(); ++i) {
        const int source = sources[i];
        const int index = first + int(i);
        if (source >= 0)
            bindValue(stmt, index, s.values[size_t(source)],
                      s.entity->attributes()[size_t(source)]->type);
        else if (source <= -2)
            bindKey(stmt, index, linkKey(s.links[size_t(-source - 2)]));
        else
            sqlite3_bind_null(stmt, index);
    }
}

// All keys are known before the first row is written, so new objects may point at each other in
// any order, even in a circle.
Status SaveTransaction::writeInserts() {
    for (ManagedObject* o : toInsert_) {
        ObjectState& s = ObjectState::of(o);
        if (Status st = checkTargets(o); !st.ok()) return st;
        const TableLayout& t = d_.schema->table(*s.entity);
        Result<Statement> st =
            c_.prepare(t.insertSql, QStringLiteral("57962E46-F424-4613-B4BE-8016FECA2599"));
        if (!st.ok()) return st.error();
        sqlite3_bind_int64(st->handle(), 1, newKeys_.value(o));
        const QByteArray& name = t.nameOf(s.entity);
        // SQLITE_STATIC makes no copy, so the name has to stay alive until st is released at the
        // end of this pass.
        sqlite3_bind_text(st->handle(), 2, name.constData(), int(name.size()), SQLITE_STATIC);
        bindColumns(st->handle(), t, s, 3);
        if (Status run = st->run(QStringLiteral("9421179B-5392-4663-A195-25D72A827407")); !run.ok())
            return run;
    }
    return {};
}

// An object whose own row hasn't changed is skipped here, but its to-many changes are still
// written by writeJoinRows().
Status SaveTransaction::writeUpdates() {
    for (ManagedObject* o : toUpdate_) {
        if (!ObjectState::of(o).rowChanged()) continue;
        if (Status st = checkTargets(o); !st.ok()) return st;
        if (Status st = writeUpdate(o); !st.ok()) return st;
    }
    return {};
}

// Key and version are bound after the n columns, and one changed row means that both matched. If
// the object was read at version 3 and the store has reached 4, the first pass changes nothing;
// the merge takes over the store's row and the second pass matches on 4. A second miss ends the
// save, so the loop runs twice at most.
Status SaveTransaction::writeUpdate(ManagedObject* o) {
    ObjectState& s = ObjectState::of(o);
    const TableLayout& t = d_.schema->table(*s.entity);
    for (int attempt = 0;; ++attempt) {
        Result<Statement> st =
            c_.prepare(t.updateSql, QStringLiteral("1F96CC20-02D0-41F3-ADAD-E798286B818B"));
        if (!st.ok()) return st.error();
        bindColumns(st->handle(), t, s, 1);
        const int n = int(t.columns.size());
        sqlite3_bind_int64(st->handle(), n + 1, s.key);
        sqlite3_bind_int64(st->handle(), n + 2, s.version);
        if (Status run = st->run(QStringLiteral("05B322F1-9D8D-4514-AE8D-C2EA5D0AE46B")); !run.ok())
            return run;
        if (sqlite3_changes(c_.handle()) == 1) return {};
        if (attempt > 0)
            return Error::vorn(
                kStoreMergeConflict, QStringLiteral("D0E6BAF7-0A9A-4AF5-9B5C-FE16D193696C"),
                QStringLiteral("%1 changed again while it was being merged").arg(s.entity->name()));
        Result<bool> writeAgain = mergeChangedRow(o);
        if (!writeAgain.ok()) return writeAgain.error();
        if (!*writeAgain) return {};
    }
}

Result<bool> SaveTransaction::mergeChangedRow(ManagedObject* o) {
    ObjectState& s = ObjectState::of(o);
    Result<std::optional<StoredRow>> row = readStoredRow(d_, s);
    if (!row.ok()) return row.error();
    if (!row->has_value()) {
        if (d_.policy == MergePolicy::Error)
            return Error::vorn(
                kStoreMergeConflict, QStringLiteral("36C063F2-39EA-4365-AE9E-09D2B8BC6DCC"),
                QStringLiteral("A %1 was deleted by another connection").arg(s.entity->name()));
        // The object stays in toUpdate_, but writeJoinRows() and settle() skip it because it is in
        // this set.
        goneObjects_.insert(o);
        return false;
    }
    QString conflict;
    // The answer is true to keep this context's value and false to take the store's. Only a
    // property the store changed too is a conflict; under MergePolicy::Error its name is noted,
    // the last one if there are several, and the save fails below.
    adoptRow(d_, o, **row, [&](const QString& key, bool storeChanged) {
        if (!storeChanged) return true;
        if (d_.policy == MergePolicy::Error) conflict = key;
        return d_.policy == MergePolicy::ObjectTrumps;
    });
    if (!conflict.isEmpty())
        return Error::vorn(kStoreMergeConflict,
                           QStringLiteral("CA004D1F-E1F0-4044-9F41-47ACEAE60C01"),
                           QStringLiteral("%1.%2 was changed by another connection")
                               .arg(s.entity->name(), conflict));
    // Nothing of this context's is left to write when the store already holds it all.
    return s.rowChanged();
}

Status SaveTransaction::writeJoinRows() {
    for (ManagedObject* o : toInsert_)
        if (Status st = writeJoinRowsOf(o); !st.ok()) return st;
    for (ManagedObject* o : toUpdate_)
        if (!goneObjects_.contains(o))
            if (Status st = writeJoinRowsOf(o); !st.ok()) return st;
    return {};
}

// Only the side whose own column is source writes, so a link changed on both sides of a pair is
// written once.
Status SaveTransaction::writeJoinRowsOf(ManagedObject* o) {
    ObjectState& s = ObjectState::of(o);
    const qint64 own = keyFor(o);
    if (own <= 0) return {};
    for (const Relationship* r : s.entity->relationships()) {
        const Link& l = s.links[size_t(r->slot)];
        if (!l.many || !l.many->hasChanges()) continue;
        const RelationshipLayout& layout = d_.schema->link(*r);
        if (layout.storage != LinkStorage::JoinTable || layout.ownColumn != "\"source\"") continue;
        const QByteArray insertSql = "INSERT OR IGNORE INTO " + layout.joinTable +
                                     " (\"source\", \"destination\") VALUES (?, ?)";
        const QByteArray deleteSql =
            "DELETE FROM " + layout.joinTable + " WHERE \"source\" = ? AND \"destination\" = ?";
        for (ManagedObject* m : std::as_const(l.many->added))
            if (Status st = writeJoinRow(insertSql, own, keyFor(m),
                                         QStringLiteral("4D4E3689-E28C-4D97-A53F-EBAD37CE3CD2"));
                !st.ok())
                return st;
        // Removed members go by their stored key, since keyFor() gives 0 for a deleted object and
        // its join row would stay behind.
        for (ManagedObject* m : std::as_const(l.many->removed))
            if (Status st = writeJoinRow(deleteSql, own, ObjectState::of(m).key,
                                         QStringLiteral("011B8A8A-8BDE-43AB-AE34-D84B649450A6"));
                !st.ok())
                return st;
    }
    return {};
}

// A member without a positive key has no row to link, such as an added one that is deleted in the
// same save; that counts as done, not as a failure.
Status SaveTransaction::writeJoinRow(const QByteArray& sql, qint64 own, qint64 other,
                                     const QString& errorLoc) {
    if (other <= 0) return {};
    Result<Statement> st = c_.prepare(sql, errorLoc);
    if (!st.ok()) return st.error();
    sqlite3_bind_int64(st->handle(), 1, own);
    sqlite3_bind_int64(st->handle(), 2, other);
    return st->run(errorLoc);
}

Status SaveTransaction::writeDeletes() {
    for (ManagedObject* o : toDelete_)
        if (Status st = deleteRow(o); !st.ok()) return st;
    return {};
}

// The version isn't compared, so the delete goes through even if another connection changed the
// row, and a row that is already gone is no error.
Status SaveTransaction::deleteRow(ManagedObject* o) {
    ObjectState& s = ObjectState::of(o);
    const TableLayout& t = d_.schema->table(*s.entity);
    Result<Statement> st = c_.prepare("DELETE FROM " + t.table + " WHERE \"_pk\" = ?",
                                      QStringLiteral("E8BE220D-4736-4144-B980-2C38CABED684"));
    if (!st.ok()) return st.error();
    sqlite3_bind_int64(st->handle(), 1, s.key);
    if (Status run = st->run(QStringLiteral("2FD12937-EEA4-4BB3-9CCB-568613FE72A9")); !run.ok())
        return run;
    // Its memberships go with it, on whichever side of each join table it stands.
    for (const Relationship* r : s.entity->relationships()) {
        const RelationshipLayout& layout = d_.schema->link(*r);
        if (layout.storage != LinkStorage::JoinTable) continue;
        Result<Statement> j =
            c_.prepare("DELETE FROM " + layout.joinTable + " WHERE " + layout.ownColumn + " = ?",
                       QStringLiteral("78C15460-D6D4-4821-A768-35EF8F70706B"));
        if (!j.ok()) return j.error();
        sqlite3_bind_int64(j->handle(), 1, s.key);
        if (Status run = j->run(QStringLiteral("F3C8F76F-73BE-4E48-8794-B296C125BCDD")); !run.ok())
            return run;
    }
    return {};
}

void SaveTransaction::settle() {
    const double time = ContextData::now();
    for (ManagedObject* o : toInsert_) {
        ObjectState& s = ObjectState::of(o);
        // unregisterKey() gets only the object, so it runs while s.key is still the old key, and
        // registerKey() follows once the new one is set.
        d_.unregisterKey(o);
        s.key = newKeys_.value(o);
        s.version = 1;
        s.set(ObjectState::Inserted, false);
        d_.registerKey(o);
    }
    for (ManagedObject* o : toInsert_)
        settleObject(o, time);
    for (ManagedObject* o : toUpdate_) {
        if (goneObjects_.contains(o)) continue;
        ObjectState& s = ObjectState::of(o);
        // Has to come before settleObject(), which clears the pending changes. An object left with
        // nothing to write after a merge keeps its version.
        if (s.rowChanged()) ++s.version;
        settleObject(o, time);
    }
    // goneTargets_ ends with this save; the flag lets keyFor() give 0 for these objects in later
    // ones too.
    for (ManagedObject* o : std::as_const(goneTargets_))
        ObjectState::of(o).set(ObjectState::Gone, true);
}

void SaveTransaction::settleObject(ManagedObject* o, double time) {
    ObjectState& s = ObjectState::of(o);
    s.committed.clear();
    s.dirty.clear();
    for (const Relationship* r : s.entity->relationships()) {
        Link& l = s.links[size_t(r->slot)];
        if (!r->toMany && d_.schema->link(*r).storage == LinkStorage::Column) {
            if (goneTargets_.contains(l.target)) {
                l.target = nullptr;
                l.resolved = true;
            }
            l.key = linkKey(l);
        }
        l.dirty = false;
        if (l.many) {
            l.many->added.clear();
            l.many->removed.clear();
        }
    }
    s.readTime = time;
}

} // namespace vorn::store
