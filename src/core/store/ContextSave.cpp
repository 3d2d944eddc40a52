// Writing: save in one transaction with property-by-property merging, refresh, rollback, and a
// child context's commit to its parent.
#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/SqlValue.h"
#include "core/store/StoreError.h"
#include "core/util/Log.h"

#include <functional>
#include <optional>
#include <sqlite3.h>

namespace vorn::store {

namespace {

// A row as the store holds it now.
struct StoredRow {
    std::vector<QVariant> values; // per attribute slot (transient slots null)
    std::vector<qint64> keys;     // per relationship slot (-1: not kept in this row)
    qint64 version = 0;
};

bool sameValue(const QVariant& a, const QVariant& b) {
    return a == b && a.isNull() == b.isNull();
}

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
    row.keys.assign(s.links.size(), -1);
    for (size_t i = 0; i < s.links.size(); ++i)
        if (linkColumns[i] >= 0)
            row.keys[i] = sqlite3_column_type(stmt, linkColumns[i]) == SQLITE_NULL
                              ? 0
                              : sqlite3_column_int64(stmt, linkColumns[i]);
    return row;
}

} // namespace

// Reads the object's row as the store holds it now (nothing when the row is gone).
static Result<std::optional<StoredRow>> readStoredRow(ContextData& d, const ObjectState& s) {
    const TableLayout& t = d.schema->table(*s.entity);
    Result<Statement> st = d.connection->prepare(
        "SELECT " + t.selectColumns + " FROM " + t.table + " WHERE \"_pk\" = ?",
        QStringLiteral("E0D72DDD-3237-4DC6-965C-00D7376F9801"));
    if (!st.ok()) return st.error();
    sqlite3_bind_int64(st->handle(), 1, s.key);
    const int rc = st->step();
    if (rc == SQLITE_DONE) return std::optional<StoredRow>();
    if (rc != SQLITE_ROW)
        return d.connection->error(rc, QStringLiteral("860415B7-4AA1-43F8-9564-2B3BA09C8913"),
                                   QStringLiteral("reading a row"));
    return std::optional<StoredRow>(rowFromStatement(s, t, st->handle()));
}

// Brings a stored row into an object. Properties this context changed keep their value when
// keepLocal says so (merge); the others take the store's. The row becomes the new base.
static void adoptRow(ContextData& d, ManagedObject* object, const StoredRow& row,
                     const std::function<bool(const QString& key, bool storeChanged)>& keepLocal) {
    ObjectState& s = ObjectState::of(object);
    const auto& attributes = s.entity->attributes();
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
        if (attributes[i]->transient) {
            s.committed[i] = s.values[i];
            continue;
        }
        s.dirty.set(i, !sameValue(s.values[i], s.committed[i]));
    }
    for (const Relationship* r : s.entity->relationships()) {
        const size_t slot = size_t(r->slot);
        Link& l = s.links[slot];
        if (row.keys[slot] < 0) {
            if (l.many && !l.many->hasChanges()) {
                l.many->loaded = false;
                l.many->clearMembers();
            }
            continue;
        }
        const qint64 stored = row.keys[slot];
        const bool storeChanged = stored != l.key;
        if (l.dirty && keepLocal(r->name, storeChanged)) {
            l.key = stored;
            l.dirty = d.keyOf(l.target) != stored || d.keyOf(l.target) < 0;
            continue;
        }
        if (storeChanged || l.dirty) {
            if (r->inverse && r->inverse->toMany) {
                d.unloadInverseMany(*r, l.key);
                d.unloadInverseMany(*r, stored);
                if (l.target) d.unloadInverseMany(*r, ObjectState::of(l.target).key);
            }
            l.key = stored;
            l.target = nullptr;
            l.resolved = stored == 0;
            l.dirty = false;
            d.noteUpdated(object, r->name, false);
        }
    }
    s.version = row.version;
    s.readTime = ContextData::now();
}

Status ContextData::validate() {
    auto fail = [](const QString& text) {
        return Error::vorn(kStoreValidationFailed,
                           QStringLiteral("9D7D1447-B1A5-4D10-8851-70518D75BC3E"), text);
    };
    auto check = [&](ManagedObject* o) -> Status {
        ObjectState& s = ObjectState::of(o);
        fire(s);
        for (const Attribute* a : s.entity->attributes()) {
            const QVariant& v = s.values[size_t(a->slot)];
            if (!a->optional && !a->transient && (!v.isValid() || v.isNull()))
                return fail(QStringLiteral("%1.%2 needs a value").arg(s.entity->name(), a->name));
        }
        for (const Relationship* r : s.entity->relationships())
            if (!r->optional && !r->toMany && !toOne(o, *r))
                return fail(QStringLiteral("%1.%2 needs an object").arg(s.entity->name(), r->name));
        return {};
    };
    for (ManagedObject* o : inserted)
        if (Status st = check(o); !st.ok()) return st;
    for (ManagedObject* o : std::as_const(updated))
        if (Status st = check(o); !st.ok()) return st;
    for (ManagedObject* o : deleted) {
        ObjectState& s = ObjectState::of(o);
        if (s.has(ObjectState::Inserted)) continue;
        for (const Relationship* r : s.entity->relationships()) {
            if (r->deleteRule != DeleteRule::Deny) continue;
            for (ManagedObject* p : partners(o, *r))
                if (!ObjectState::of(p).has(ObjectState::Deleted))
                    return fail(QStringLiteral("%1 can't be deleted while its %2 is not empty")
                                    .arg(s.entity->name(), r->name))
                        .with(QStringLiteral("relationship"), r->name);
        }
    }
    return {};
}

Status ContextData::save() {
    processPendingChanges();
    emptyGraveyard();
    if (!q->hasChanges()) {
        for (ManagedObject* o : std::exchange(deleted, {}))
            destroy(o);
        return {};
    }
    if (store->isReadOnly())
        return Error::vorn(
            kStoreReadOnly, QStringLiteral("04C006BA-E84F-4703-98DE-414E8F68A2A3"),
            QStringLiteral("The store %1 is open read-only: its changes can't be saved")
                .arg(store->path()));
    emit q->willSave();
    processPendingChanges();
    if (Status s = validate(); !s.ok()) return s;

    std::vector<ManagedObject*> toInsert = inserted.toVector();
    std::vector<ManagedObject*> toUpdate;
    for (ManagedObject* o : std::as_const(updated)) {
        ObjectState& s = ObjectState::of(o);
        if (s.has(ObjectState::Deleted) || s.has(ObjectState::Inserted)) continue;
        fire(s);
        toUpdate.push_back(o);
    }
    std::vector<ManagedObject*> toDelete;
    for (ManagedObject* o : deleted)
        if (!ObjectState::of(o).has(ObjectState::Inserted)) toDelete.push_back(o);

    ChangeSet changes;
    for (ManagedObject* o : toInsert)
        changes.inserted.append(o);
    for (ManagedObject* o : toUpdate) {
        const QStringList keys = o->changedKeys();
        changes.updated.insert(o, QSet<QString>(keys.begin(), keys.end()));
    }
    for (ManagedObject* o : toDelete)
        changes.deleted.append(o);

    SqliteConnection& c = *connection;
    if (Status s = c.beginWrite(QStringLiteral("D1612399-ADCA-4C48-874C-86A7503C0850")); !s.ok())
        return s;
    QHash<ManagedObject*, qint64> newKeys;
    QSet<ManagedObject*> goneTargets; // link targets whose rows another connection deleted
    QSet<ManagedObject*> goneObjects; // updated objects whose rows another connection deleted
    auto keyFor = [&](ManagedObject* o) -> qint64 {
        if (!o || goneTargets.contains(o)) return 0;
        const ObjectState& s = ObjectState::of(o);
        if (s.has(ObjectState::Deleted) || s.has(ObjectState::Gone)) return 0;
        return s.key > 0 ? s.key : newKeys.value(o, 0);
    };
    // A to-one never read since its row was loaded keeps the key it was loaded with.
    auto linkKey = [&](const Link& l) -> qint64 { return l.resolved ? keyFor(l.target) : l.key; };
    auto failed = [&](const Error& e) -> Status {
        c.rollback();
        return e;
    };

    // Keys for new rows, taken while the write lock is held so no other connection can race.
    std::vector<qint64> nextKey(schema->tables().size(), 0);
    for (ManagedObject* o : toInsert) {
        const TableLayout& t = schema->table(*ObjectState::of(o).entity);
        qint64& next = nextKey[size_t(t.index)];
        if (next == 0) {
            Result<Statement> st = c.prepare(
                "SELECT max(ifnull((SELECT \"seq\" FROM sqlite_sequence WHERE \"name\" = ?), 0), "
                "ifnull((SELECT max(\"_pk\") FROM " +
                    t.table + "), 0))",
                QStringLiteral("0FE0A377-ED36-446A-8690-5C03EE756248"));
            if (!st.ok()) return failed(st.error());
            const QByteArray name = t.root->name().toUtf8();
            sqlite3_bind_text(st->handle(), 1, name.constData(), int(name.size()),
                              SQLITE_TRANSIENT);
            const int rc = st->step();
            if (rc != SQLITE_ROW)
                return failed(c.error(rc, QStringLiteral("9CA47591-2DEB-47D1-A282-7B4CAAABF9ED"),
                                      QStringLiteral("allocating keys")));
            next = sqlite3_column_int64(st->handle(), 0) + 1;
        }
        newKeys.insert(o, next++);
    }

    // A changed link to a row that is gone (another connection deleted it) is written as none.
    auto checkTargets = [&](ManagedObject* o) -> Status {
        ObjectState& s = ObjectState::of(o);
        for (const Relationship* r : s.entity->relationships()) {
            const Link& l = s.links[size_t(r->slot)];
            if (r->toMany || !l.dirty || !l.target ||
                schema->link(*r).storage != LinkStorage::Column)
                continue;
            const ObjectState& t = ObjectState::of(l.target);
            if (t.key <= 0 || goneTargets.contains(l.target)) continue;
            Result<bool> exists = rowExists(*t.entity, t.key);
            if (!exists.ok()) return exists.error();
            if (!*exists) goneTargets.insert(l.target);
        }
        return {};
    };

    auto bindColumns = [&](sqlite3_stmt* stmt, const TableLayout& t, ObjectState& s, int first) {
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
    };

    for (ManagedObject* o : toInsert) {
        ObjectState& s = ObjectState::of(o);
        if (Status st = checkTargets(o); !st.ok()) return failed(st.error());
        const TableLayout& t = schema->table(*s.entity);
        Result<Statement> st =
            c.prepare(t.insertSql, QStringLiteral("57962E46-F424-4613-B4BE-8016FECA2599"));
        if (!st.ok()) return failed(st.error());
        sqlite3_bind_int64(st->handle(), 1, newKeys.value(o));
        const QByteArray& name = t.nameOf(s.entity);
        sqlite3_bind_text(st->handle(), 2, name.constData(), int(name.size()), SQLITE_STATIC);
        bindColumns(st->handle(), t, s, 3);
        if (Status run = st->run(QStringLiteral("9421179B-5392-4663-A195-25D72A827407")); !run.ok())
            return failed(run.error());
    }

    for (ManagedObject* o : toUpdate) {
        ObjectState& s = ObjectState::of(o);
        bool rowChanged = s.hasAttributeChanges();
        for (const Link& l : s.links)
            rowChanged = rowChanged || l.dirty;
        if (!rowChanged) continue;
        if (Status st = checkTargets(o); !st.ok()) return failed(st.error());
        const TableLayout& t = schema->table(*s.entity);
        for (int attempt = 0;; ++attempt) {
            Result<Statement> st =
                c.prepare(t.updateSql, QStringLiteral("1F96CC20-02D0-41F3-ADAD-E798286B818B"));
            if (!st.ok()) return failed(st.error());
            bindColumns(st->handle(), t, s, 1);
            const int n = int(t.columns.size());
            sqlite3_bind_int64(st->handle(), n + 1, s.key);
            sqlite3_bind_int64(st->handle(), n + 2, s.version);
            if (Status run = st->run(QStringLiteral("05B322F1-9D8D-4514-AE8D-C2EA5D0AE46B"));
                !run.ok())
                return failed(run.error());
            if (sqlite3_changes(c.handle()) == 1) break;
            if (attempt > 0)
                return failed(Error::vorn(
                    kStoreMergeConflict, QStringLiteral("D0E6BAF7-0A9A-4AF5-9B5C-FE16D193696C"),
                    QStringLiteral("%1 changed again while it was being merged")
                        .arg(s.entity->name())));
            // Another connection changed the row since it was read: merge property by property.
            Result<std::optional<StoredRow>> row = readStoredRow(*this, s);
            if (!row.ok()) return failed(row.error());
            if (!row->has_value()) {
                if (policy == MergePolicy::Error)
                    return failed(Error::vorn(
                        kStoreMergeConflict, QStringLiteral("36C063F2-39EA-4365-AE9E-09D2B8BC6DCC"),
                        QStringLiteral("A %1 was deleted by another connection")
                            .arg(s.entity->name())));
                goneObjects.insert(o);
                break;
            }
            QString conflict;
            adoptRow(*this, o, **row, [&](const QString& key, bool storeChanged) {
                if (!storeChanged) return true;
                if (policy == MergePolicy::Error) conflict = key;
                return policy == MergePolicy::ObjectTrumps;
            });
            if (!conflict.isEmpty())
                return failed(Error::vorn(kStoreMergeConflict,
                                          QStringLiteral("CA004D1F-E1F0-4044-9F41-47ACEAE60C01"),
                                          QStringLiteral("%1.%2 was changed by another connection")
                                              .arg(s.entity->name(), conflict)));
            bool stillChanged = s.hasAttributeChanges();
            for (const Link& l : s.links)
                stillChanged = stillChanged || l.dirty;
            if (!stillChanged) break;
        }
    }

    // Join-table rows, written from the side that owns each table.
    auto writeJoins = [&](ManagedObject* o) -> Status {
        ObjectState& s = ObjectState::of(o);
        const qint64 own = keyFor(o);
        if (own <= 0) return {};
        for (const Relationship* r : s.entity->relationships()) {
            const Link& l = s.links[size_t(r->slot)];
            if (!l.many || !l.many->hasChanges()) continue;
            const RelationshipLayout& layout = schema->link(*r);
            if (layout.storage != LinkStorage::JoinTable || layout.ownColumn != "\"source\"")
                continue;
            auto write = [&](const QByteArray& sql, qint64 other,
                             const QString& errorLoc) -> Status {
                if (other <= 0) return {};
                Result<Statement> st = c.prepare(sql, errorLoc);
                if (!st.ok()) return st.error();
                sqlite3_bind_int64(st->handle(), 1, own);
                sqlite3_bind_int64(st->handle(), 2, other);
                return st->run(errorLoc);
            };
            const QByteArray insertSql = "INSERT OR IGNORE INTO " + layout.joinTable +
                                         " (\"source\", \"destination\") VALUES (?, ?)";
            const QByteArray deleteSql =
                "DELETE FROM " + layout.joinTable + " WHERE \"source\" = ? AND \"destination\" = ?";
            for (ManagedObject* m : std::as_const(l.many->added))
                if (Status st = write(insertSql, keyFor(m),
                                      QStringLiteral("4D4E3689-E28C-4D97-A53F-EBAD37CE3CD2"));
                    !st.ok())
                    return st;
            for (ManagedObject* m : std::as_const(l.many->removed))
                if (Status st = write(deleteSql, ObjectState::of(m).key,
                                      QStringLiteral("011B8A8A-8BDE-43AB-AE34-D84B649450A6"));
                    !st.ok())
                    return st;
        }
        return {};
    };
    for (ManagedObject* o : toInsert)
        if (Status st = writeJoins(o); !st.ok()) return failed(st.error());
    for (ManagedObject* o : toUpdate)
        if (!goneObjects.contains(o))
            if (Status st = writeJoins(o); !st.ok()) return failed(st.error());

    for (ManagedObject* o : toDelete) {
        ObjectState& s = ObjectState::of(o);
        const TableLayout& t = schema->table(*s.entity);
        Result<Statement> st = c.prepare("DELETE FROM " + t.table + " WHERE \"_pk\" = ?",
                                         QStringLiteral("E8BE220D-4736-4144-B980-2C38CABED684"));
        if (!st.ok()) return failed(st.error());
        sqlite3_bind_int64(st->handle(), 1, s.key);
        if (Status run = st->run(QStringLiteral("2FD12937-EEA4-4BB3-9CCB-568613FE72A9")); !run.ok())
            return failed(run.error());
        for (const Relationship* r : s.entity->relationships()) {
            const RelationshipLayout& layout = schema->link(*r);
            if (layout.storage != LinkStorage::JoinTable) continue;
            Result<Statement> j =
                c.prepare("DELETE FROM " + layout.joinTable + " WHERE " + layout.ownColumn + " = ?",
                          QStringLiteral("78C15460-D6D4-4821-A768-35EF8F70706B"));
            if (!j.ok()) return failed(j.error());
            sqlite3_bind_int64(j->handle(), 1, s.key);
            if (Status run = j->run(QStringLiteral("F3C8F76F-73BE-4E48-8794-B296C125BCDD"));
                !run.ok())
                return failed(run.error());
        }
    }

    if (Status s = c.commit(QStringLiteral("CE8FB6D1-A3C6-4226-B4EC-07D9B47270E7")); !s.ok())
        return failed(s.error());

    // The transaction is in: the objects now match their rows.
    const double time = now();
    auto settle = [&](ManagedObject* o) {
        ObjectState& s = ObjectState::of(o);
        s.committed.clear();
        s.dirty.clear();
        for (const Relationship* r : s.entity->relationships()) {
            Link& l = s.links[size_t(r->slot)];
            if (!r->toMany && schema->link(*r).storage == LinkStorage::Column) {
                if (goneTargets.contains(l.target)) {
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
    };
    for (ManagedObject* o : toInsert) {
        ObjectState& s = ObjectState::of(o);
        unregisterKey(o);
        s.key = newKeys.value(o);
        s.version = 1;
        s.set(ObjectState::Inserted, false);
        registerKey(o);
    }
    for (ManagedObject* o : toInsert)
        settle(o);
    for (ManagedObject* o : toUpdate) {
        ObjectState& s = ObjectState::of(o);
        if (goneObjects.contains(o)) continue;
        bool rowChanged = s.hasAttributeChanges();
        for (const Link& l : s.links)
            rowChanged = rowChanged || l.dirty;
        if (rowChanged) ++s.version;
        settle(o);
    }
    for (ManagedObject* o : goneTargets)
        ObjectState::of(o).set(ObjectState::Gone, true);
    inserted.clear();
    updated.clear();
    for (ManagedObject* o : std::exchange(deleted, {}))
        destroy(o);
    for (ManagedObject* o : goneObjects) {
        // Its row was deleted by another connection: the deletion stands.
        ObjectState& s = ObjectState::of(o);
        s.set(ObjectState::Deleted, true);
        s.set(ObjectState::Gone, true);
        changes.updated.remove(o);
        pending.deleted.append(o);
        logMessage(QStringLiteral("Store %1: a %2 changed here was deleted by another connection; "
                                  "its changes are dropped")
                       .arg(store->path(), s.entity->name()));
        destroy(o);
    }
    emit q->didSave(changes);
    processPendingChanges();
    return {};
}

void ContextData::refresh(ManagedObject* object, bool mergeChanges) {
    ObjectState& s = ObjectState::of(object);
    if (s.has(ObjectState::Inserted) || s.has(ObjectState::Deleted) || s.has(ObjectState::Dead))
        return;
    if (!mergeChanges) {
        if (s.has(ObjectState::Fault)) return;
        object->willTurnIntoFault();
        for (QVariant& v : s.values)
            v = QVariant();
        s.committed.clear();
        s.dirty.clear();
        for (Link& l : s.links)
            l = Link();
        s.set(ObjectState::Fault, true);
        updated.remove(object);
        return;
    }
    fire(s);
    if (parent) {
        // The parent's current values stand for the store's.
        ObjectState& p = ObjectState::of(s.parentObject);
        p.data->fire(p);
        StoredRow row{p.values, std::vector<qint64>(s.links.size(), -1), p.version};
        adoptRow(*this, object, row, [](const QString&, bool) { return true; });
        for (Link& l : s.links)
            if (!l.dirty && !(l.many && l.many->hasChanges())) {
                l.resolved = false;
                l.target = nullptr;
            }
        return;
    }
    Result<std::optional<StoredRow>> row = readStoredRow(*this, s);
    if (!row.ok()) {
        logMessage(row.error().toString());
        return;
    }
    if (!row->has_value()) {
        s.set(ObjectState::Gone, true);
        return;
    }
    adoptRow(*this, object, **row, [](const QString&, bool) { return true; });
    for (const Relationship* r : s.entity->relationships())
        if (!r->toMany && schema->link(*r).storage == LinkStorage::InverseColumn &&
            !s.links[size_t(r->slot)].dirty)
            s.links[size_t(r->slot)].resolved = false;
}

void ContextData::rollback() {
    processPendingChanges();
    emptyGraveyard();
    clearUndo();
    ChangeSet changes;
    for (ManagedObject* o : std::exchange(inserted, {})) {
        changes.deleted.append(o);
        destroy(o);
    }
    for (ManagedObject* o : std::exchange(deleted, {})) {
        ObjectState& s = ObjectState::of(o);
        if (s.has(ObjectState::Inserted)) {
            destroy(o);
            continue;
        }
        s.set(ObjectState::Deleted, false);
        changes.inserted.append(o);
    }
    updated.clear();
    std::vector<ManagedObject*> registered;
    forEachRegistered([&](ManagedObject* o) { registered.push_back(o); });
    for (ManagedObject* o : registered) {
        ObjectState& s = ObjectState::of(o);
        if (!s.hasChanges()) continue;
        const QStringList keys = o->changedKeys();
        if (!s.committed.empty()) {
            for (const Attribute* a : s.entity->attributes())
                if (!a->transient) s.values[size_t(a->slot)] = s.committed[size_t(a->slot)];
            s.committed.clear();
        }
        s.dirty.clear();
        for (const Relationship* r : s.entity->relationships()) {
            Link& l = s.links[size_t(r->slot)];
            const bool column =
                !parent && !r->toMany && schema->link(*r).storage == LinkStorage::Column;
            l.target = nullptr;
            l.resolved = column && l.key == 0;
            l.dirty = false;
            l.many.reset();
        }
        changes.updated.insert(o, QSet<QString>(keys.begin(), keys.end()));
    }
    // Links of unchanged objects may point at objects that are gone now: read them anew.
    for (ManagedObject* o : registered) {
        ObjectState& s = ObjectState::of(o);
        for (const Relationship* r : s.entity->relationships()) {
            Link& l = s.links[size_t(r->slot)];
            const bool column =
                !parent && !r->toMany && schema->link(*r).storage == LinkStorage::Column;
            if (l.target && ObjectState::of(l.target).has(ObjectState::Dead)) {
                l.target = nullptr;
                l.resolved = column && l.key == 0;
            }
            if (!column && !r->toMany) l.resolved = false;
            if (l.many) l.many.reset();
        }
    }
    pending = {};
    if (!changes.isEmpty()) emit q->objectsDidChange(changes);
}

void ContextData::reset() {
    processPendingChanges();
    clearUndo();
    forEachRegistered([](ManagedObject* o) { delete o; });
    for (ManagedObject* o : graveyard)
        delete o;
    graveyard.clear();
    for (auto& table : byKey)
        table.clear();
    byParentObject.clear();
    inserted.clear();
    updated.clear();
    deleted.clear();
    pending = {};
}

Status ContextData::commitToParent() {
    processPendingChanges();
    emptyGraveyard();
    ContextData& p = *parent->d_;
    QHash<ManagedObject*, ManagedObject*> made;
    auto parentOf = [&](ManagedObject* o) -> ManagedObject* {
        if (!o) return nullptr;
        const ObjectState& s = ObjectState::of(o);
        return s.parentObject ? s.parentObject : made.value(o);
    };
    ChangeSet changes;
    std::vector<ManagedObject*> newObjects = inserted.toVector();
    for (ManagedObject* o : newObjects) {
        ObjectState& s = ObjectState::of(o);
        ManagedObject* po = p.insertObject(*s.entity, false);
        made.insert(o, po);
        changes.inserted.append(o);
    }
    std::vector<ManagedObject*> changed(newObjects);
    for (ManagedObject* o : std::as_const(updated))
        if (!ObjectState::of(o).has(ObjectState::Deleted)) changed.push_back(o);
    for (ManagedObject* o : changed) {
        ObjectState& s = ObjectState::of(o);
        ManagedObject* po = parentOf(o);
        const bool isNew = s.has(ObjectState::Inserted);
        for (const Attribute* a : s.entity->attributes())
            if (isNew || s.dirty.test(size_t(a->slot)))
                p.setAttribute(po, *a, s.values[size_t(a->slot)]);
        for (const Relationship* r : s.entity->relationships()) {
            Link& l = s.links[size_t(r->slot)];
            if (!r->toMany && (l.dirty || (isNew && l.target)))
                p.setToOne(po, *r, parentOf(l.target));
            if (r->toMany && l.many) {
                for (ManagedObject* m : std::as_const(l.many->added))
                    if (!ObjectState::of(m).has(ObjectState::Deleted))
                        p.addToMany(po, *r, parentOf(m));
                for (ManagedObject* m : std::as_const(l.many->removed))
                    p.removeFromMany(po, *r, parentOf(m));
            }
        }
        if (!isNew) {
            const QStringList keys = o->changedKeys();
            changes.updated.insert(o, QSet<QString>(keys.begin(), keys.end()));
        }
    }
    for (ManagedObject* o : deleted) {
        ObjectState& s = ObjectState::of(o);
        if (s.has(ObjectState::Inserted)) continue;
        p.deleteObject(parentOf(o));
        changes.deleted.append(o);
    }
    // The child's objects now match the parent's.
    for (ManagedObject* o : newObjects) {
        ObjectState& s = ObjectState::of(o);
        s.parentObject = made.value(o);
        byParentObject.insert(s.parentObject, o);
        s.set(ObjectState::Inserted, false);
    }
    for (ManagedObject* o : changed) {
        ObjectState& s = ObjectState::of(o);
        s.committed.clear();
        s.dirty.clear();
        for (Link& l : s.links) {
            l.dirty = false;
            if (l.many) {
                l.many->added.clear();
                l.many->removed.clear();
            }
        }
    }
    inserted.clear();
    updated.clear();
    for (ManagedObject* o : std::exchange(deleted, {}))
        destroy(o);
    emit q->didSave(changes);
    return {};
}

} // namespace vorn::store
