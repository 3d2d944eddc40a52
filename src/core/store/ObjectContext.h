#pragma once

#include "core/store/ChangeSet.h"
#include "core/store/FetchRequest.h"
#include "core/store/MergePolicy.h"
#include "core/store/ObjectID.h"
#include "core/store/ObjectStore.h"
#include "core/util/Result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vorn::store {

class ManagedObject;
struct ContextData;

// A scratch space of objects over one store (or over a parent context): objects fetched or
// inserted through it, one object per row, their unsaved changes and their saving.
//
// A context belongs to one thread at a time; another thread opens its own context on the
// same store. Changes are gathered into batches: the first change schedules the end of the
// batch on the context's thread's event loop (processPendingChanges() ends it at once), which
// emits objectsDidChange once and closes one undo step.
class ObjectContext : public QObject {
    Q_OBJECT
public:
    // A context with its own connection to the store.
    static Result<std::unique_ptr<ObjectContext>> create(std::shared_ptr<ObjectStore> store);
    ~ObjectContext() override;

    const std::shared_ptr<ObjectStore>& store() const;
    const Model& model() const;
    // The parent of a child context, else nullptr.
    ObjectContext* parentContext() const;

    // --- Objects ---
    // A new object of a concrete entity of the model (awakeFromInsert has run).
    ManagedObject* insert(const QString& entityName);
    template <typename T> T* insertAs(const QString& entityName) {
        return dynamic_cast<T*>(insert(entityName));
    }
    // Marks the object deleted and applies the delete rules of its relationships at once
    // (nullify and cascade); a denying relationship that is not empty fails the next save.
    void deleteObject(ManagedObject* object);

    Result<QList<ManagedObject*>> fetch(const FetchRequest& request);
    Result<QList<ManagedObject*>> fetch(const QString& entityName, const Predicate& predicate = {},
                                        const std::vector<SortDescriptor>& sort = {});
    Result<int> count(const FetchRequest& request);
    // For each object that the to-one `by` of the request's rows leads to: the greatest non-null
    // value of `attribute` among its rows, in one query over the rows as saved, without reading
    // them. Nothing where unsaved changes, a filter in memory or a parent context could change
    // the answer: the caller then asks object by object.
    std::optional<Result<QHash<ManagedObject*, QVariant>>>
    greatestStoredBy(const FetchRequest& request, const QString& by, const QString& attribute);
    // The context's object for an ID: the registered one, or a fault that loads on first use
    // (nullptr for an ID of another store or an invalid ID).
    ManagedObject* objectWithID(const ObjectID& id);
    // The object for an ID with its values loaded; kStoreObjectNotFound when the row is gone.
    Result<ManagedObject*> existingObjectWithID(const ObjectID& id);

    // --- Changes ---
    bool hasChanges() const;
    QList<ManagedObject*> insertedObjects() const;
    QList<ManagedObject*> updatedObjects() const;
    QList<ManagedObject*> deletedObjects() const;
    QList<ManagedObject*> registeredObjects() const;

    // Writes every change in one transaction. On failure nothing is written, the context keeps
    // its changes (the caller may retry) and the error says why (kStoreBusy when another
    // connection held the lock too long). A child context commits to its parent instead.
    Status save();
    // A save whose commit, which mostly waits on the disk, goes on on a helper thread: the call
    // returns once the rows are written. Until the commit is in, the changes count as unsaved,
    // and the context's next read from the store or change to a stored value waits for it; a
    // commit that fails leaves them unsaved. whenCommitted runs once they are in the store: on
    // the helper thread, or at once when there was nothing to write. A failure to write is
    // returned at once, a failure to commit by finishSaveAside().
    Status saveAside(std::function<void()> whenCommitted = {});
    // Waits for a save aside; the failure of its commit, if there was one (told once).
    Status finishSaveAside();
    // Drops every unsaved change: inserted objects go, deleted and changed ones come back.
    void rollback();
    // Forgets every object (pointers become invalid once the call returns).
    void reset();
    // Back to the stored values (mergeChanges false: unsaved changes are dropped and the object
    // becomes a fault), or the stored values with this context's unsaved changes on top.
    void refresh(ManagedObject* object, bool mergeChanges);

    // Objects whose values were read more than this many seconds ago are read again when a
    // fetch meets their rows (0: always). Objects with unsaved changes are never overwritten.
    double stalenessInterval() const;
    void setStalenessInterval(double seconds);
    MergePolicy mergePolicy() const;
    void setMergePolicy(MergePolicy policy);

    // Ends the current change batch now: emits objectsDidChange and closes the undo step.
    void processPendingChanges();

    // --- Child contexts ---
    // A scratch context over this one: it fetches through this context (seeing its unsaved
    // changes) and commit() hands its changes to this context, where they still need saving.
    std::unique_ptr<ObjectContext> makeChildContext();
    // Applies a child's changes to its parent (its values win). Fails in a context without parent.
    Status commit();

    // --- Undo ---
    // Off by default; turning it off clears the stack.
    void setUndoEnabled(bool enabled);
    bool isUndoEnabled() const;
    bool canUndo() const;
    bool canRedo() const;
    // Undoes (redoes) the last change batch.
    void undo();
    void redo();
    void clearUndoStack();

signals:
    // Once per change batch.
    void objectsDidChange(const vorn::store::ChangeSet& changes);
    void willSave();
    // After a save's transaction committed. Deleted objects can still be read, relationships too.
    void didSave(const vorn::store::ChangeSet& changes);

private:
    explicit ObjectContext(std::unique_ptr<ContextData> data);
    bool isObserved() const;
    friend class ManagedObject;
    friend struct ObjectState;
    friend struct ContextData;
    std::unique_ptr<ContextData> d_;
};

} // namespace vorn::store
