/*
 * Records changes in a tree of stored nodes, folds one tree into another and prunes nodes that
 * hold nothing. Lookups by name go through childWithName, which asks the node's map first, then
 * the store, and makes a child only on request. The map of a saved node starts partial and becomes
 * complete once all children are read; from then on a name it lacks is taken not to exist. Adding
 * and deleting a child change the map along with the store's objects. Calling readWholeTree before
 * a fold or a prune fills the maps with one query.
 */
#include "core/monitor/FSMonitorData.h"

#include "core/monitor/MonitorEvents.h"
#include "core/store/ObjectContext.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"

#include <unordered_map>
#include <vector>

namespace vorn::monitor {

namespace {

const QString kEntity = QStringLiteral("FSMonitorData");
const QString kParentKey = QStringLiteral("parent");
const QString kNameKey = QStringLiteral("name");
constexpr int kLookupsBeforeReadingAll = 32;

// Looked up by QStringView, so that finding a child allocates nothing.
struct NameHash {
    using is_transparent = void;
    // Stored QString keys are hashed through the same view type as the names looked up, so equal
    // text gives equal hashes.
    size_t operator()(QStringView name) const { return qHash(name); }
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return a == b; }
};

} // namespace

struct FSMonitorData::ChildMap {
    std::unordered_map<QString, FSMonitorData*, NameHash, NameEqual> byName;
    // Every child is in the map (else only those looked up so far).
    bool complete = false;
    // Children looked up one by one so far; past a few dozen, reading them all at once is
    // cheaper than the queries still to come.
    int lookups = 0;
};

FSMonitorData::FSMonitorData() = default;
FSMonitorData::~FSMonitorData() = default;

QString FSMonitorData::name() const {
    return value(u"name").toString();
}

quint16 FSMonitorData::event() const {
    return quint16(value(u"event").toUInt());
}

void FSMonitorData::setEvent(quint16 event) {
    if (this->event() != event) setValue(u"event", event);
}

FSMonitorData* FSMonitorData::parent() const {
    return toOneAs<FSMonitorData>(u"parent");
}

void FSMonitorData::willTurnIntoFault() {
    // The map holds plain pointers to children; it is dropped with the node's values and built
    // again at the next lookup.
    children_.reset();
}

FSMonitorData::ChildMap& FSMonitorData::childMap() {
    if (!children_) {
        children_ = std::make_unique<ChildMap>();
        // A node not saved yet has no children in the store: its relationship is all there is.
        if (isInserted()) completeChildMap();
    }
    return *children_;
}

FSMonitorData::ChildMap& FSMonitorData::completeChildMap() {
    if (!children_) children_ = std::make_unique<ChildMap>();
    ChildMap& map = *children_;
    if (map.complete) return map;
    // try_emplace leaves children already in the map in place, so a name that was looked up before
    // keeps answering with the same node.
    for (ManagedObject* o : toMany(u"children"))
        if (auto* child = dynamic_cast<FSMonitorData*>(o))
            map.byName.try_emplace(child->name(), child);
    map.complete = true;
    return map;
}

// One child from the store by the (parent, name) index, without reading its siblings.
FSMonitorData* FSMonitorData::storedChild(QStringView name) {
    if (isInserted()) return nullptr;
    // Needs children_ to exist, which childWithName ensures by calling childMap first. Lookups 1
    // to 32 each run a query; the 33rd reads all children. A name that isn't found is not
    // remembered, so asking for it again counts again.
    if (++children_->lookups <= kLookupsBeforeReadingAll) {
        store::FetchRequest request{
            .entityName = kEntity,
            .predicate =
                store::Predicate::equals(kParentKey, QVariant::fromValue<ManagedObject*>(this)) &&
                store::Predicate::equals(kNameKey, name.toString()),
            .limit = 1,
            // The map already holds every child made since the last save.
            .includePendingChanges = false};
        Result<QList<ManagedObject*>> found = context()->fetch(request);
        if (found.ok()) {
            auto* child = found->isEmpty() ? nullptr : dynamic_cast<FSMonitorData*>(found->first());
            if (child) children_->byName.try_emplace(child->name(), child);
            return child;
        }
        logMessage(QStringLiteral("Couldn't look up a monitor-data node: %1; reading all of them")
                       .arg(found.error().toString()));
    }
    ChildMap& map = completeChildMap();
    auto it = map.byName.find(name);
    return it == map.byName.end() ? nullptr : it->second;
}

FSMonitorData* FSMonitorData::childWithName(QStringView name, bool addIfNeeded) {
    ChildMap& map = childMap();
    if (auto it = map.byName.find(name); it != map.byName.end()) return it->second;
    // A complete map that lacks the name settles the matter without a query.
    if (!map.complete)
        if (FSMonitorData* child = storedChild(name)) return child;
    return addIfNeeded ? addChildWithName(name) : nullptr;
}

FSMonitorData* FSMonitorData::addChildWithName(QStringView name) {
    store::ObjectContext* c = context();
    if (!c)
        throw InternalErrorException(
            "FSMonitorData::addChildWithName: the node isn't in a context");
    auto* child = dynamic_cast<FSMonitorData*>(c->insert(kEntity));
    if (!child)
        throw InternalErrorException("FSMonitorData::addChildWithName: the model's FSMonitorData "
                                     "entity doesn't have the FSMonitorData class");
    const QString childName = name.toString();
    child->setValue(u"name", childName);
    child->setToOne(u"parent", this);
    // A new node has no children yet, so its map is complete from the start and lookups below it
    // don't go to the store.
    child->children_ = std::make_unique<ChildMap>();
    child->children_->complete = true;
    // When the name exists already, the newest child takes its place in the map.
    childMap().byName.insert_or_assign(childName, child);
    return child;
}

void FSMonitorData::deleteChildWithName(QStringView name) {
    FSMonitorData* child = childWithName(name, false);
    if (!child) return;
    // The entry goes before the object does, so that the map never points to a deleted child.
    auto it = children_->byName.find(name);
    if (it != children_->byName.end() && it->second == child) children_->byName.erase(it);
    // Removes it from this node's children too, and deletes everything below it.
    context()->deleteObject(child);
}

void FSMonitorData::rebuildChildDict() {
    children_.reset();
    completeChildMap();
}

QStringList FSMonitorData::childrenNames() {
    ChildMap& map = completeChildMap();
    QStringList names;
    names.reserve(qsizetype(map.byName.size()));
    for (const auto& entry : map.byName)
        names.append(entry.first);
    return names;
}

void FSMonitorData::recordEvent(quint16 change, std::span<const QStringView> components) {
    FSMonitorData* node = this;
    for (QStringView component : components)
        node = node->childWithName(component, true);
    // No merged value means that the change cancels what was recorded, so the node is deleted with
    // everything below it. A node without a parent stays, with its event unchanged.
    const std::optional<quint16> merged = mergedEvent(node->event(), change);
    if (merged) {
        node->setEvent(*merged);
    } else if (FSMonitorData* parent = node->parent()) {
        parent->deleteChildWithName(node->name());
    }
}

Status FSMonitorData::saveProgress() {
    store::ObjectContext* c = context();
    if (!c) return {};
    return c->save();
}

Status FSMonitorData::reEnterUnhandledMonitorData(FSMonitorData& other) {
    Status firstFailure;
    setEvent(foldedEvent(event(), other.event()));
    // Each child of the other tree is matched by name and made here when missing, then folded in
    // the same way.
    for (const auto& [name, theirs] : other.completeChildMap().byName) {
        Status s = childWithName(name, true)->reEnterUnhandledMonitorData(*theirs);
        if (firstFailure.ok() && !s.ok()) firstFailure = s;
    }
    // Long folds write their progress now and then rather than all at the end.
    if (oneChanceIn(1024))
        if (Status s = saveProgress(); firstFailure.ok() && !s.ok()) firstFailure = s;
    return firstFailure;
}

void FSMonitorData::readWholeTree(store::ObjectContext& context) {
    Result<QList<ManagedObject*>> nodes = context.fetch(kEntity);
    if (!nodes.ok()) {
        logMessage(QStringLiteral("Couldn't read a monitor-data tree at once: %1")
                       .arg(nodes.error().toString()));
        return; // each node reads its children itself then
    }
    std::vector<FSMonitorData*> all;
    all.reserve(size_t(nodes->size()));
    for (ManagedObject* o : *nodes)
        if (auto* node = dynamic_cast<FSMonitorData*>(o)) {
            all.push_back(node);
            // Every node gets its map before the linking below, since a parent may come later in
            // the list than its child.
            if (!node->children_) node->children_ = std::make_unique<ChildMap>();
        }
    for (FSMonitorData* node : all)
        if (FSMonitorData* parent = node->parent(); parent && parent->children_)
            parent->children_->byName.try_emplace(node->name(), node);
    // Marked complete only after all nodes are linked to their parents; a map marked too early
    // would deny children still to be added.
    for (FSMonitorData* node : all)
        node->children_->complete = true;
}

void FSMonitorData::cleanUnusedEntries() {
    ChildMap& map = completeChildMap();
    // A copy of the pointers, because a child that prunes itself erases its entry from this very
    // map during the loop.
    std::vector<FSMonitorData*> children;
    children.reserve(map.byName.size());
    for (const auto& entry : map.byName)
        children.push_back(entry.second);
    for (FSMonitorData* child : children)
        child->cleanUnusedEntries();
    // Checked after the children, so a chain of empty nodes goes from the bottom up: once the last
    // child is gone, its parent is empty too.
    if (!children_->byName.empty() || event() != kNoEvent) return;
    // This deletes the node itself, so nothing may touch its members afterwards.
    if (FSMonitorData* parent = this->parent()) parent->deleteChildWithName(name());
}

} // namespace vorn::monitor
