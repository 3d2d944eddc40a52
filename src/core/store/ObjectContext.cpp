/*
 * Runs a working set of managed objects over a store: it creates them, registers them by table and
 * key, notes their changes and batches those into one signal. ObjectContext is the outer face and
 * hands most calls to ContextData, which holds the state. A root context has its own SQLite
 * connection, while a child has none and commits through its parent. Changes go into two records:
 * the inserted, updated and deleted objects still to be saved, and a pending ChangeSet that is
 * reported when the batch ends.
 */
#include "core/store/ObjectContext.h"

#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/SqlValue.h"
#include "core/store/StoreError.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <utility>

namespace vorn::store {

// ---------------------------------------------------------------- ContextData: objects

ContextData::~ContextData() {
    if (aside) aside->thread.join();
    // destroy() unregisters an object before putting it in the graveyard, so the two loops don't
    // delete the same one. Undo references no longer matter here.
    forEachRegistered([](ManagedObject* o) { delete o; });
    for (ManagedObject* o : graveyard)
        delete o;
}

qint64 ContextData::newTemporaryKey() {
    // Counts down from -1, so temporary keys are negative. The counter is shared and atomic, so
    // contexts on different threads don't hand out the same key.
    static std::atomic<qint64> next{0};
    return --next;
}

double ContextData::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ManagedObject* ContextData::createObject(const Entity& entity, qint64 key, quint8 flags) {
    ManagedObject* object = model.makeObject(entity);
    ObjectState& s = object->state_;
    s.context = q;
    s.data = this;
    s.entity = &entity;
    s.key = key;
    s.flags = flags;
    s.values.resize(size_t(entity.attributeSlotCount()));
    s.dirty.resize(size_t(entity.attributeSlotCount()));
    s.links.resize(size_t(entity.relationshipSlotCount()));
    registerKey(object);
    return object;
}

void ContextData::registerKey(ManagedObject* object) {
    const ObjectState& s = ObjectState::of(object);
    byKey[size_t(schema->table(*s.entity).index)].insert(s.key, object);
}

void ContextData::unregisterKey(ManagedObject* object) {
    const ObjectState& s = ObjectState::of(object);
    if (s.parentObject) byParentObject.remove(s.parentObject);
    auto& table = byKey[size_t(schema->table(*s.entity).index)];
    auto it = table.find(s.key);
    // The key may by now belong to another object, whose entry must stay.
    if (it != table.end() && *it == object) table.erase(it);
}

ManagedObject* ContextData::insertObject(const Entity& entity, bool awake) {
    if (entity.isAbstract())
        throw InternalErrorException(
            QStringLiteral("Can't insert an object of the abstract entity %1")
                .arg(entity.name())
                .toStdString());
    waitForSaveAside();
    ManagedObject* object = createObject(entity, newTemporaryKey(), ObjectState::Inserted);
    ObjectState& s = object->state_;
    s.readTime = now();
    ++undoSuspended;
    for (const Attribute* a : entity.attributes())
        s.values[size_t(a->slot)] = canonicalValue(a->defaultValue, a->type);
    // A new object has no stored links to load, so its empty links already count as resolved.
    for (Link& l : s.links)
        l.resolved = true;
    --undoSuspended;
    inserted.append(object);
    noteInserted(object);
    // Recorded before the hook runs, so changes made in awakeFromInsert() come after the insert in
    // the undo order.
    record(UndoOp(UndoOp::Insert, object));
    if (awake) object->awakeFromInsert();
    return object;
}

// Doesn't free the object, as undo operations may still point at it: it is marked dead and waits
// for emptyGraveyard(), which deletes the ones with no undo references left and keeps the rest.
void ContextData::destroy(ManagedObject* object) {
    unregisterKey(object);
    ObjectState& s = ObjectState::of(object);
    s.set(ObjectState::Dead, true);
    graveyard.push_back(object);
}

void ContextData::emptyGraveyard() {
    std::vector<ManagedObject*> kept;
    for (ManagedObject* o : graveyard) {
        if (ObjectState::of(o).undoReferences > 0)
            kept.push_back(o);
        else
            delete o;
    }
    graveyard = std::move(kept);
}

bool ContextData::tracking() const {
    return undoEnabled || q->isObserved();
}

void ContextData::noteInserted(ManagedObject* object) {
    if (!tracking()) return;
    pending.inserted.append(object);
    scheduleBatch();
}

void ContextData::noteUpdated(ManagedObject* object, const QString& key, bool persistent) {
    ObjectState& s = ObjectState::of(object);
    // Inserted and deleted objects have lists of their own, so they stay out of updated. This
    // comes before the tracking check because a save needs it even when nobody observes and undo
    // is off.
    if (persistent && !s.has(ObjectState::Inserted) && !s.has(ObjectState::Deleted))
        updated.insert(object);
    if (!tracking()) return;
    // Changes to an object not saved yet aren't listed key by key, but the batch is scheduled all
    // the same, which also closes the undo group.
    if (!s.has(ObjectState::Inserted)) pending.updated[object].insert(key);
    scheduleBatch();
}

void ContextData::noteDeleted(ManagedObject* object) {
    if (!tracking()) return;
    // Within one batch a deleted object is listed only as deleted: one inserted, changed and
    // deleted before the batch ends shows up in neither of the other two lists.
    pending.inserted.removeAll(object);
    pending.updated.remove(object);
    pending.deleted.append(object);
    scheduleBatch();
}

void ContextData::scheduleBatch() {
    // The batch ends on the context's own thread's event loop; a context used from another
    // thread ends its batches at save or processPendingChanges().
    if (batchScheduled || QThread::currentThread() != q->thread()) return;
    batchScheduled = true;
    // Queued, so changes made before control returns to the event loop share one batch. With q as
    // the receiver, Qt drops the call if the context is destroyed first.
    QMetaObject::invokeMethod(
        q, [this] { processPendingChanges(); }, Qt::QueuedConnection);
}

void ContextData::processPendingChanges() {
    batchScheduled = false;
    closeUndoGroup();
    if (pending.isEmpty()) return;
    // Emptied before the signal goes out, so changes made by a slot start a new batch instead of
    // altering the one being reported.
    ChangeSet changes = std::move(pending);
    pending = {};
    emit q->objectsDidChange(changes);
}

// ---------------------------------------------------------------- ObjectContext

ObjectContext::ObjectContext(std::unique_ptr<ContextData> data) : d_(std::move(data)) {
    d_->q = this;
}

ObjectContext::~ObjectContext() = default;

bool ObjectContext::isObserved() const {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ObjectContext::objectsDidChange);
    return isSignalConnected(signal);
}

Result<std::unique_ptr<ObjectContext>> ObjectContext::create(std::shared_ptr<ObjectStore> store) {
    if (!store) throw InternalErrorException("ObjectContext::create: no store");
    std::unique_ptr<SqliteConnection> connection = store->takeOpeningConnection();
    if (!connection) {
        auto opened =
            SqliteConnection::open(store->path(),
                                   store->isReadOnly() ? SqliteConnection::Access::ReadOnly
                                                       : SqliteConnection::Access::ReadWrite,
                                   store->options());
        if (!opened.ok()) return opened.error();
        connection = std::move(*opened);
    }
    auto data = std::make_unique<ContextData>();
    data->store = store;
    data->model = store->model();
    data->schema = &store->schema();
    data->ownConnection = std::move(connection);
    // One key table per schema table, sized here because registerKey() indexes by table number
    // without growing the list.
    data->byKey.resize(data->schema->tables().size());
    return std::unique_ptr<ObjectContext>(new ObjectContext(std::move(data)));
}

std::unique_ptr<ObjectContext> ObjectContext::makeChildContext() {
    auto data = std::make_unique<ContextData>();
    data->store = d_->store;
    data->model = d_->model;
    data->schema = d_->schema;
    // A plain pointer that doesn't keep the parent alive, so the parent must outlive its children.
    data->parent = this;
    data->policy = MergePolicy::ObjectTrumps;
    data->byKey.resize(data->schema->tables().size());
    return std::unique_ptr<ObjectContext>(new ObjectContext(std::move(data)));
}

const std::shared_ptr<ObjectStore>& ObjectContext::store() const {
    return d_->store;
}
const Model& ObjectContext::model() const {
    return d_->model;
}
ObjectContext* ObjectContext::parentContext() const {
    return d_->parent;
}

ManagedObject* ObjectContext::insert(const QString& entityName) {
    return d_->insertObject(d_->model.requireEntity(entityName), true);
}

void ObjectContext::deleteObject(ManagedObject* object) {
    if (!object) return;
    if (object->context() != this)
        throw InternalErrorException("deleteObject: the object belongs to another context");
    d_->deleteObject(object);
}

Result<QList<ManagedObject*>> ObjectContext::fetch(const FetchRequest& request) {
    return d_->fetch(request);
}

Result<QList<ManagedObject*>> ObjectContext::fetch(const QString& entityName,
                                                   const Predicate& predicate,
                                                   const std::vector<SortDescriptor>& sort) {
    FetchRequest request;
    request.entityName = entityName;
    request.predicate = predicate;
    request.sort = sort;
    return d_->fetch(request);
}

Result<int> ObjectContext::count(const FetchRequest& request) {
    // An empty optional means there is no count from the stored rows alone, so the objects are
    // fetched and counted. An error inside the optional is returned as it is.
    if (std::optional<Result<int>> counted = d_->countStoredRows(request)) return *counted;
    Result<QList<ManagedObject*>> objects = d_->fetch(request);
    if (!objects.ok()) return objects.error();
    return int(objects->size());
}

std::optional<Result<QHash<ManagedObject*, QVariant>>>
ObjectContext::greatestStoredBy(const FetchRequest& request, const QString& by,
                                const QString& attribute) {
    return d_->greatestStoredBy(request, by, attribute);
}

ManagedObject* ObjectContext::objectWithID(const ObjectID& id) {
    if (!id.isValid() || id.storeUUID() != d_->store->uuid()) return nullptr;
    const Entity* entity = d_->model.entity(id.entity()->name());
    // Compared by address, so an ID from another build of the model is refused even if that has an
    // entity of the same name.
    if (entity != id.entity()) return nullptr;
    if (d_->parent) {
        // A child's own new objects carry its keys; everything else comes through the parent.
        ManagedObject* own = d_->byKey[size_t(d_->schema->table(*entity).index)].value(id.key());
        if (own && !ObjectState::of(own).parentObject) return own;
        return d_->childFor(d_->parent->objectWithID(id));
    }
    if (ManagedObject* o = d_->byKey[size_t(d_->schema->table(*entity).index)].value(id.key()))
        return o;
    // A temporary key has no row to read, so if it isn't registered there is nothing to find. Any
    // other key gets a fault without a check that its row exists; existingObjectWithID() makes
    // that check.
    if (id.isTemporary()) return nullptr;
    return d_->createObject(*entity, id.key(), ObjectState::Fault);
}

Result<ManagedObject*> ObjectContext::existingObjectWithID(const ObjectID& id) {
    ManagedObject* o = objectWithID(id);
    // Firing comes before the flags are read, since a fault learns only by reading whether its row
    // is gone.
    if (o) d_->fire(ObjectState::of(o));
    if (!o || ObjectState::of(o).has(ObjectState::Gone) ||
        ObjectState::of(o).has(ObjectState::Deleted))
        return Error::vorn(kStoreObjectNotFound,
                           QStringLiteral("D544E502-7F1C-47A0-A3C4-BFCD2E36C505"),
                           QStringLiteral("The object %1 is not in the store").arg(id.toString()));
    return o;
}

bool ObjectContext::hasChanges() const {
    if (!d_->inserted.empty() || !d_->updated.isEmpty()) return true;
    // An object inserted and deleted with no save between never reached the store, so its deletion
    // leaves nothing to save.
    for (ManagedObject* o : d_->deleted)
        if (!o->isInserted()) return true;
    return false;
}

QList<ManagedObject*> ObjectContext::insertedObjects() const {
    return QList<ManagedObject*>(d_->inserted.begin(), d_->inserted.end());
}
QList<ManagedObject*> ObjectContext::updatedObjects() const {
    return d_->updated.values();
}
QList<ManagedObject*> ObjectContext::deletedObjects() const {
    QList<ManagedObject*> objects;
    for (ManagedObject* o : d_->deleted)
        if (!o->isInserted()) objects.append(o);
    return objects;
}
QList<ManagedObject*> ObjectContext::registeredObjects() const {
    QList<ManagedObject*> objects;
    d_->forEachRegistered([&](ManagedObject* o) { objects.append(o); });
    return objects;
}

Status ObjectContext::save() {
    // A child's save goes only to its parent; the data reaches the store when the root context
    // saves.
    return d_->parent ? d_->commitToParent() : d_->save();
}
Status ObjectContext::saveAside(std::function<void()> whenCommitted) {
    if (!d_->parent) return d_->saveAside(std::move(whenCommitted));
    Status committed = d_->commitToParent();
    // For a child the callback runs right here, before the call returns, and only after a
    // successful commit.
    if (committed.ok() && whenCommitted) whenCommitted();
    return committed;
}
Status ObjectContext::finishSaveAside() {
    d_->awaitSaveAside();
    // Takes the outcome out once the wait is over, so a result is reported once and a further call
    // gets a default Status.
    return std::exchange(d_->asideOutcome, Status());
}
void ObjectContext::rollback() {
    d_->rollback();
}
void ObjectContext::reset() {
    d_->reset();
}

void ObjectContext::refresh(ManagedObject* object, bool mergeChanges) {
    if (object && object->context() == this) d_->refresh(object, mergeChanges);
}

double ObjectContext::stalenessInterval() const {
    return d_->staleness;
}
void ObjectContext::setStalenessInterval(double seconds) {
    d_->staleness = seconds;
}
MergePolicy ObjectContext::mergePolicy() const {
    return d_->policy;
}
void ObjectContext::setMergePolicy(MergePolicy policy) {
    d_->policy = policy;
}
void ObjectContext::processPendingChanges() {
    d_->processPendingChanges();
}

Status ObjectContext::commit() {
    if (!d_->parent) throw InternalErrorException("commit: this context has no parent");
    return d_->commitToParent();
}

void ObjectContext::setUndoEnabled(bool enabled) {
    // Ends the open batch while the old setting still applies, so changes from before the switch
    // don't mix with later ones.
    d_->processPendingChanges();
    d_->undoEnabled = enabled;
    if (!enabled) d_->clearUndo();
}
bool ObjectContext::isUndoEnabled() const {
    return d_->undoEnabled;
}
bool ObjectContext::canUndo() const {
    // Changes in the still open group count too, so undo is available before the batch ends.
    return !d_->undoStack.empty() || !d_->currentGroup.empty();
}
bool ObjectContext::canRedo() const {
    return !d_->redoStack.empty();
}
void ObjectContext::undo() {
    d_->undo();
}
void ObjectContext::redo() {
    d_->redo();
}
void ObjectContext::clearUndoStack() {
    d_->clearUndo();
}

} // namespace vorn::store
