#pragma once

#include "core/store/ChangeSet.h"
#include "core/store/FetchRequest.h"
#include "core/store/MergePolicy.h"
#include "core/store/ObjectState.h"
#include "core/store/ObjectStore.h"
#include "core/store/OrderedObjectSet.h"
#include "core/store/SaveTransaction.h"
#include "core/store/SqliteConnection.h"
#include "core/store/StoreSchema.h"
#include "core/util/Result.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3_stmt;

namespace vorn::store {

class ManagedObject;
class ObjectContext;

// One recorded change, undone by applying its opposite.
struct UndoOp {
    enum Kind {
        Attribute,
        ToOne,
        ManyAdd,
        ManyRemove,
        RawToOne,
        RawManyAdd,
        RawManyRemove,
        Insert,
        Delete
    };
    UndoOp(Kind k, ManagedObject* o) : kind(k), object(o) {}
    Kind kind;
    ManagedObject* object = nullptr;
    int slot = -1;                      // attribute or relationship slot
    QVariant oldValue, newValue;        // Attribute
    ManagedObject* oldTarget = nullptr; // ToOne / RawToOne; the member for the many kinds
    ManagedObject* newTarget = nullptr;
};
using UndoGroup = std::vector<UndoOp>;

// A save whose rows are written in a transaction not yet committed. A commit aside runs on a
// thread of its own, the only user of the connection until it has ended.
struct WrittenSave {
    std::unique_ptr<SaveTransaction> transaction;
    ChangeSet changes;
    Status committed; // set by the thread before it ends
    std::thread thread;
};

// The state behind an ObjectContext; its functions are split by concern over several files
// (ObjectContext.cpp, ContextGraph.cpp, ContextFetch.cpp, ContextSave.cpp, ContextUndo.cpp).
struct ContextData {
    ObjectContext* q = nullptr;
    std::shared_ptr<ObjectStore> store;
    Model model;
    const StoreSchema* schema = nullptr;
    std::unique_ptr<SqliteConnection> ownConnection; // none in a child context
    std::unique_ptr<WrittenSave> aside;              // a commit under way beside this thread
    Status asideOutcome; // of the last commit aside, until ObjectContext::finishSaveAside()
    ObjectContext* parent = nullptr;

    // Every registered object, per table, by "_pk" (temporary keys too; a child context's
    // objects by keys of their own).
    std::vector<QHash<qint64, ManagedObject*>> byKey;
    QHash<ManagedObject*, ManagedObject*> byParentObject; // child: parent's object -> ours
    OrderedObjectSet inserted;                            // in insertion order
    QSet<ManagedObject*> updated;
    std::vector<ManagedObject*> deleted;   // in deletion order
    std::vector<ManagedObject*> graveyard; // forgotten, destroyed at the next save/rollback

    double staleness = 0;
    MergePolicy policy = MergePolicy::StoreTrumps;
    quint32 fetchGeneration = 0;

    ChangeSet pending;
    bool batchScheduled = false;

    bool undoEnabled = false;
    enum class Recording { Normal, Undoing, Redoing } recording = Recording::Normal;
    int undoSuspended = 0; // > 0 while changes must not be recorded (loading, merging)
    UndoGroup currentGroup;
    std::vector<UndoGroup> undoStack, redoStack;

    ~ContextData();

    // --- objects (ObjectContext.cpp) ---
    ManagedObject* createObject(const Entity& entity, qint64 key, quint8 flags);
    void registerKey(ManagedObject* object);
    template <typename F> void forEachRegistered(F f) const {
        for (const auto& table : byKey)
            for (ManagedObject* o : table)
                f(o);
    }
    void unregisterKey(ManagedObject* object);
    ManagedObject* insertObject(const Entity& entity, bool awake);
    void destroy(ManagedObject* object);
    void emptyGraveyard();
    void noteInserted(ManagedObject* object);
    void noteUpdated(ManagedObject* object, const QString& key, bool persistent);
    void noteDeleted(ManagedObject* object);
    void scheduleBatch();
    // Whether anyone needs the change batches (observers of objectsDidChange, or undo).
    bool tracking() const;
    void processPendingChanges();
    static qint64 newTemporaryKey();
    static double now();

    // --- values and links (ContextGraph.cpp) ---
    void fire(ObjectState& state);
    void captureCommitted(ObjectState& state);
    void setAttribute(ManagedObject* object, const Attribute& attribute, const QVariant& value);
    ManagedObject* toOne(ManagedObject* object, const Relationship& r);
    ToManyLinks& toMany(ManagedObject* object, const Relationship& r);
    void setToOne(ManagedObject* object, const Relationship& r, ManagedObject* target);
    void addToMany(ManagedObject* object, const Relationship& r, ManagedObject* member);
    void removeFromMany(ManagedObject* object, const Relationship& r, ManagedObject* member);
    void rawSetToOne(ManagedObject* object, const Relationship& r, ManagedObject* target);
    void rawAdd(ManagedObject* object, const Relationship& r, ManagedObject* member);
    void rawRemove(ManagedObject* object, const Relationship& r, ManagedObject* member);
    void deleteObject(ManagedObject* object);
    void undelete(ManagedObject* object);
    void checkDestination(const Relationship& r, ManagedObject* target) const;
    QList<ManagedObject*> partners(ManagedObject* object, const Relationship& r);
    qint64 keyOf(const ManagedObject* object) const;

    // --- reading (ContextFetch.cpp) ---
    Result<QList<ManagedObject*>> fetch(const FetchRequest& request);
    // The rows matching, counted in SQL without reading them; nothing where unsaved changes or
    // a filter in memory could change the answer.
    std::optional<Result<int>> countStoredRows(const FetchRequest& request);
    // The greatest value of an attribute per object a to-one leads to, in one query over the
    // rows as saved; nothing where countStoredRows would answer nothing.
    std::optional<Result<QHash<ManagedObject*, QVariant>>>
    greatestStoredBy(const FetchRequest& request, const QString& by, const QString& attribute);
    // Whether an object of the table is inserted, changed or deleted and not yet saved.
    bool hasUnsavedIn(const TableLayout& t) const;
    ManagedObject* materialize(const TableLayout& table, sqlite3_stmt* stmt, double time);
    void loadRow(ObjectState& state, const TableLayout& table, sqlite3_stmt* stmt, double time);
    bool reloadRow(ManagedObject* object, const TableLayout& table, sqlite3_stmt* stmt,
                   double time);
    bool loadFault(ObjectState& state);
    ManagedObject* objectForKey(const Entity& anyOfTree, qint64 key);
    ManagedObject* childFor(ManagedObject* parentObject);
    void copyFromParent(ObjectState& state, double time);
    void loadStoredMembers(ManagedObject* object, const Relationship& r, ToManyLinks& links);
    ManagedObject* loadInverseToOne(ManagedObject* object, const Relationship& r);
    Result<bool> rowExists(const Entity& entity, qint64 key);
    void unloadInverseMany(const Relationship& r, qint64 targetKey);

    // --- writing (ContextSave.cpp) ---
    // The store's connection, once any commit aside is done with it.
    SqliteConnection* connection();
    // The changes written in a transaction left open; none when there is nothing to write or
    // the writing failed (status says so).
    std::unique_ptr<WrittenSave> writeChanges(Status& status);
    // After the commit: the objects match their rows.
    void settle(WrittenSave& written);
    Status save();
    // A save whose commit goes on on a helper thread; whenCommitted runs once the changes are
    // in the store (on that thread, or at once when there was nothing to write).
    Status saveAside(std::function<void()> whenCommitted);
    // Waits for a commit aside and settles its objects; if it failed, its changes stay unsaved
    // and asideOutcome keeps the failure.
    void awaitSaveAside();
    // Before a read from the store or a change to a stored value: a save aside is settled first.
    void waitForSaveAside() {
        if (aside) awaitSaveAside();
    }
    Status validate();
    Status commitToParent();
    void refresh(ManagedObject* object, bool mergeChanges);
    void rollback();
    void reset();

    // --- undo (ContextUndo.cpp) ---
    void record(UndoOp op);
    void closeUndoGroup();
    void applyOpposite(const UndoOp& op);
    void undo();
    void redo();
    void clearUndo();
};

} // namespace vorn::store
