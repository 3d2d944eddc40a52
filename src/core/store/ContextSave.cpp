// Writing: save in one transaction with property-by-property merging (its commit made at once or
// on a helper thread), refresh, rollback, and a child context's commit to its parent.
#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/SaveTransaction.h"
#include "core/store/StoreError.h"
#include "core/store/StoredRow.h"
#include "core/util/Log.h"

#include <system_error>

namespace vorn::store {

// Checks inserted and updated objects for required values, then deleted ones against Deny rules,
// and returns the first failure. It runs before the transaction opens, so a refusal has nothing to
// roll back.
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
        // An empty to-many is accepted even when the relationship isn't optional; just a missing
        // to-one partner fails.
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
            // Partners deleted in the same save don't count: an owner of two items under Deny can
            // go if both items go with it, but not if one stays.
            for (ManagedObject* p : partners(o, *r))
                if (!ObjectState::of(p).has(ObjectState::Deleted))
                    return fail(QStringLiteral("%1 can't be deleted while its %2 is not empty")
                                    .arg(s.entity->name(), r->name))
                        .with(QStringLiteral("relationship"), r->name);
        }
    }
    return {};
}

namespace {

// Changed objects whose rows stay: inserted ones are written whole, deleted ones removed.
std::vector<ManagedObject*> rowsToUpdate(ContextData& d) {
    std::vector<ManagedObject*> rows;
    for (ManagedObject* o : std::as_const(d.updated)) {
        ObjectState& s = ObjectState::of(o);
        if (s.has(ObjectState::Deleted) || s.has(ObjectState::Inserted)) continue;
        // Loads what is still a fault now, before the write transaction is opened.
        d.fire(s);
        rows.push_back(o);
    }
    return rows;
}

// Deleted objects that have rows: one inserted and deleted again never reached the store.
std::vector<ManagedObject*> rowsToDelete(const ContextData& d) {
    std::vector<ManagedObject*> rows;
    for (ManagedObject* o : d.deleted)
        if (!ObjectState::of(o).has(ObjectState::Inserted)) rows.push_back(o);
    return rows;
}

// Must run while the changes are still unsaved, since changedKeys supplies the names announced for
// each updated object.
ChangeSet changesToAnnounce(const std::vector<ManagedObject*>& inserts,
                            const std::vector<ManagedObject*>& updates,
                            const std::vector<ManagedObject*>& deletes) {
    ChangeSet changes;
    for (ManagedObject* o : inserts)
        changes.inserted.append(o);
    for (ManagedObject* o : updates) {
        const QStringList keys = o->changedKeys();
        changes.updated.insert(o, QSet<QString>(keys.begin(), keys.end()));
    }
    for (ManagedObject* o : deletes)
        changes.deleted.append(o);
    return changes;
}

// Every write of the save inside one transaction, left open for the caller to commit; rolled
// back on failure.
Status writeInTransaction(SqliteConnection& c, SaveTransaction& save) {
    if (Status s = c.beginWrite(QStringLiteral("D1612399-ADCA-4C48-874C-86A7503C0850")); !s.ok())
        return s;
    // Keys are allocated before any row is written, so two new objects that point at each other
    // can both be written with real keys. Each step runs only if those before it succeeded, and
    // the first failure is the one returned.
    Status written = save.allocateKeys();
    if (written.ok()) written = save.writeInserts();
    if (written.ok()) written = save.writeUpdates();
    if (written.ok()) written = save.writeJoinRows();
    if (written.ok()) written = save.writeDeletes();
    if (!written.ok()) c.rollback();
    return written;
}

// SQLite can leave the transaction open when a commit fails, for instance on a busy database, so
// it is rolled back explicitly. This may run on the helper thread and therefore touches nothing
// but the connection.
Status commitOrRollBack(SqliteConnection& c) {
    Status committed = c.commit(QStringLiteral("CE8FB6D1-A3C6-4226-B4EC-07D9B47270E7"));
    if (!committed.ok()) c.rollback();
    return committed;
}

// The context forgets what it saved; objects whose rows another connection deleted go too.
void forgetSavedChanges(ContextData& d, const QSet<ManagedObject*>& deletedElsewhere,
                        ChangeSet& changes) {
    d.inserted.clear();
    d.updated.clear();
    // The list is emptied before its objects are destroyed, so it never holds pointers to
    // destroyed ones.
    for (ManagedObject* o : std::exchange(d.deleted, {}))
        d.destroy(o);
    for (ManagedObject* o : deletedElsewhere) {
        // Its row was deleted by another connection: the deletion stands.
        ObjectState& s = ObjectState::of(o);
        s.set(ObjectState::Deleted, true);
        s.set(ObjectState::Gone, true);
        // Moved from the updated objects to the pending deletions: didSave doesn't report it as
        // updated, and settle passes on the deletion afterwards through processPendingChanges.
        changes.updated.remove(o);
        d.pending.deleted.append(o);
        logMessage(QStringLiteral("Store %1: a %2 changed here was deleted by another connection; "
                                  "its changes are dropped")
                       .arg(d.store->path(), s.entity->name()));
        d.destroy(o);
    }
}

} // namespace

// The helper thread uses the connection while it commits, so asking for it here first waits for
// that commit and settles it. This keeps the connection to one thread at a time.
SqliteConnection* ContextData::connection() {
    if (aside) awaitSaveAside();
    return ownConnection.get();
}

// A result means the transaction is open and the caller must commit it or roll it back. Null with
// an OK status means there was nothing to save; null with an error means nothing stays written.
std::unique_ptr<WrittenSave> ContextData::writeChanges(Status& status) {
    waitForSaveAside();
    processPendingChanges();
    emptyGraveyard();
    // Objects inserted and deleted again may still be in the deleted list though there is nothing
    // to write, so they are destroyed here.
    if (!q->hasChanges()) {
        for (ManagedObject* o : std::exchange(deleted, {}))
            destroy(o);
        return nullptr;
    }
    if (store->isReadOnly()) {
        status =
            Error::vorn(kStoreReadOnly, QStringLiteral("04C006BA-E84F-4703-98DE-414E8F68A2A3"),
                        QStringLiteral("The store %1 is open read-only: its changes can't be saved")
                            .arg(store->path()));
        return nullptr;
    }
    emit q->willSave();
    // Handlers of willSave may change objects, so pending changes are processed again, and
    // validation and the lists of rows come only after that.
    processPendingChanges();
    if (status = validate(); !status.ok()) return nullptr;

    std::vector<ManagedObject*> inserts = inserted.toVector();
    std::vector<ManagedObject*> updates = rowsToUpdate(*this);
    std::vector<ManagedObject*> deletes = rowsToDelete(*this);
    auto written = std::make_unique<WrittenSave>();
    // Built before the next statement moves the three lists into the transaction and leaves them
    // empty.
    written->changes = changesToAnnounce(inserts, updates, deletes);
    written->transaction = std::make_unique<SaveTransaction>(
        *this, std::move(inserts), std::move(updates), std::move(deletes));
    if (status = writeInTransaction(*ownConnection, *written->transaction); !status.ok())
        return nullptr;
    return written;
}

// To be called only after a successful commit, because it drops the record of what was unsaved.
// The transaction settles first, while the context's lists are intact, and observers are told once
// they have been cleared.
void ContextData::settle(WrittenSave& written) {
    written.transaction->settle();
    forgetSavedChanges(*this, written.transaction->objectsDeletedElsewhere(), written.changes);
    emit q->didSave(written.changes);
    processPendingChanges();
}

Status ContextData::save() {
    Status status;
    std::unique_ptr<WrittenSave> written = writeChanges(status);
    if (!written) return status;
    // After a failed commit nothing is settled, so the changes remain in the context and can be
    // saved again.
    if (status = commitOrRollBack(*ownConnection); !status.ok()) return status;
    settle(*written);
    return {};
}

// An OK status means the rows were written, not that they are committed. The commit's own outcome
// is collected by awaitSaveAside and kept in asideOutcome.
Status ContextData::saveAside(std::function<void()> whenCommitted) {
    Status status;
    std::unique_ptr<WrittenSave> written = writeChanges(status);
    if (!written) {
        // With nothing to save there is no commit to wait for, so the callback runs at once on the
        // calling thread.
        if (status.ok() && whenCommitted) whenCommitted();
        return status;
    }
    // Stored before the thread starts, because the thread writes its result into this object,
    // which must outlive it.
    aside = std::move(written);
    try {
        aside->thread = std::thread(
            [c = ownConnection.get(), a = aside.get(), whenCommitted = std::move(whenCommitted)] {
                a->committed = commitOrRollBack(*c);
                // Runs on the helper thread and before settle, so at this point the context still
                // lists the saved changes as its own.
                if (a->committed.ok() && whenCommitted) whenCommitted();
            });
    } catch (const std::system_error&) {
        // No thread to spare: the commit is made here.
        const std::unique_ptr<WrittenSave> done = std::move(aside);
        // By now aside is empty, so settling can ask for the connection without trying to join a
        // thread that never started.
        if (status = commitOrRollBack(*ownConnection); !status.ok()) return status;
        settle(*done);
        if (whenCommitted) whenCommitted();
    }
    return {};
}

void ContextData::awaitSaveAside() {
    // Taken first: settling reads the connection, which would wait for it again.
    const std::unique_ptr<WrittenSave> done = std::move(aside);
    if (!done) return;
    // The join also makes the helper's result readable here: committed is written on that thread
    // and read only after it has ended.
    done->thread.join();
    // The first failure stands until it is asked for.
    if (asideOutcome.ok()) asideOutcome = done->committed;
    // A commit that failed wrote nothing: the changes are still the context's, unsaved.
    if (done->committed.ok()) settle(*done);
}

// Without mergeChanges the object drops all it holds and becomes a fault again; with it, the
// stored row is read anew and unsaved changes are kept. Inserted, deleted and dead objects are
// left as they are.
void ContextData::refresh(ManagedObject* object, bool mergeChanges) {
    waitForSaveAside();
    ObjectState& s = ObjectState::of(object);
    if (s.has(ObjectState::Inserted) || s.has(ObjectState::Deleted) || s.has(ObjectState::Dead))
        return;
    if (!mergeChanges) {
        if (s.has(ObjectState::Fault)) return;
        // Called while the values are still in place, so the object can use them one last time.
        object->willTurnIntoFault();
        for (QVariant& v : s.values)
            v = QVariant();
        s.committed.clear();
        s.dirty.clear();
        for (Link& l : s.links)
            l = Link();
        // Set once everything is cleared; the next fire then loads the object afresh.
        s.set(ObjectState::Fault, true);
        updated.remove(object);
        return;
    }
    fire(s);
    if (parent) {
        // The parent's current values stand for the store's.
        ObjectState& p = ObjectState::of(s.parentObject);
        // The parent's object may be a fault itself, and its values must be loaded before they are
        // copied into the row.
        p.data->fire(p);
        StoredRow row{p.values, std::vector<qint64>(s.links.size(), -1), p.version};
        adoptRow(*this, object, row, [](const QString&, bool) { return true; });
        // Links with no unsaved change are marked unresolved, so the next toOne asks the parent
        // again; changed ones keep their target.
        for (Link& l : s.links)
            if (!l.dirty && !(l.many && l.many->hasChanges())) {
                l.resolved = false;
                l.target = nullptr;
            }
        return;
    }
    Result<std::optional<StoredRow>> row = readStoredRow(*this, s);
    // A failed read is only logged and the object keeps its current values, since there is no
    // status to return.
    if (!row.ok()) {
        logMessage(row.error().toString());
        return;
    }
    if (!row->has_value()) {
        // The row has been deleted elsewhere. The values stay, but keyOf now gives 0 and toOne no
        // longer returns the object for a stored key.
        s.set(ObjectState::Gone, true);
        return;
    }
    adoptRow(*this, object, **row, [](const QString&, bool) { return true; });
    // These links are held in the partner's row, so the row just read says nothing about them and
    // they must be looked up again.
    for (const Relationship* r : s.entity->relationships())
        if (!r->toMany && schema->link(*r).storage == LinkStorage::InverseColumn &&
            !s.links[size_t(r->slot)].dirty)
            s.links[size_t(r->slot)].resolved = false;
}

// Returns the context to the stored state and reports the whole step as one change: dropped
// inserts as deleted, revived objects as inserted, reverted ones as updated.
void ContextData::rollback() {
    waitForSaveAside();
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
        // Inserted and deleted without a save in between, so it has no row to return to and goes
        // without being announced.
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
        // Read before the dirty marks are cleared below, which would leave no changed names to
        // announce.
        const QStringList keys = o->changedKeys();
        if (!s.committed.empty()) {
            // Transient attributes keep their current values, because changes to them never count
            // as unsaved.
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
            // A column key of 0 already says there is no partner, so the link counts as resolved.
            // With key 12, or a link not held in a column here, the next toOne looks it up.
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
            // A to-one that isn't read from its own column may have been changed by the rollback
            // of its partner, so it is looked up again even if its target is alive.
            if (!column && !r->toMany) l.resolved = false;
            // Drops the list itself, so a reference obtained earlier from toMany must not be used
            // after a rollback.
            if (l.many) l.many.reset();
        }
    }
    // Notices gathered while rolling back are discarded, since the change set announced next
    // already covers them.
    pending = {};
    if (!changes.isEmpty()) emit q->objectsDidChange(changes);
}

// Deletes the registered objects and those in the graveyard without announcing it, so pointers to
// them must not be used afterwards. Unsaved changes and the undo history are lost.
void ContextData::reset() {
    waitForSaveAside();
    processPendingChanges();
    clearUndo();
    forEachRegistered([](ManagedObject* o) { delete o; });
    for (ManagedObject* o : graveyard)
        delete o;
    graveyard.clear();
    // These tables and lists hold plain pointers to the objects just deleted, so they are only
    // cleared, never deleted from again.
    for (auto& table : byKey)
        table.clear();
    byParentObject.clear();
    inserted.clear();
    updated.clear();
    deleted.clear();
    pending = {};
}

// Replays this context's changes on the parent's objects through the parent's own setters. Nothing
// is written to the store: the changes become unsaved changes of the parent.
Status ContextData::commitToParent() {
    processPendingChanges();
    emptyGraveyard();
    ContextData& p = *parent->d_;
    QHash<ManagedObject*, ManagedObject*> made;
    // New objects get their parentObject only near the end, so until then their counterparts are
    // found in made. No object gives none, which lets a cleared link pass straight through.
    auto parentOf = [&](ManagedObject* o) -> ManagedObject* {
        if (!o) return nullptr;
        const ObjectState& s = ObjectState::of(o);
        return s.parentObject ? s.parentObject : made.value(o);
    };
    ChangeSet changes;
    std::vector<ManagedObject*> newObjects = inserted.toVector();
    // All new objects get their counterparts before any link is copied; otherwise a new A pointing
    // at a new B could find no B in the parent yet.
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
        // For an existing object only changed attributes are passed on, so values the parent
        // changed meanwhile in other attributes stand. A new one passes on all of them.
        for (const Attribute* a : s.entity->attributes())
            if (isNew || s.dirty.test(size_t(a->slot)))
                p.setAttribute(po, *a, s.values[size_t(a->slot)]);
        for (const Relationship* r : s.entity->relationships()) {
            Link& l = s.links[size_t(r->slot)];
            if (!r->toMany && (l.dirty || (isNew && l.target)))
                p.setToOne(po, *r, parentOf(l.target));
            // Only the differences are replayed, not the whole list, so members the parent has
            // gained meanwhile are kept.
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
    // Deletions come after the links have been copied. The parent applies its delete rules too,
    // and an object already removed by a cascade there is skipped when its turn comes. Objects
    // inserted and deleted here were never in the parent.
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
    // Targets and loaded members stay as they are, since they now agree with the parent; only the
    // marks of unsaved change are dropped.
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
    // The parent's counterparts have already been deleted, so the child's objects can go; didSave
    // is sent once the lists are empty.
    for (ManagedObject* o : std::exchange(deleted, {}))
        destroy(o);
    emit q->didSave(changes);
    return {};
}

} // namespace vorn::store
