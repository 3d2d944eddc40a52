#pragma once

#include "core/monitor/MonitorDataNode.h"
#include "core/store/ManagedObject.h"
#include "core/util/Result.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <span>

namespace vorn::store {
class ObjectContext;
}

namespace vorn::monitor {

// A node of a monitor-data tree: one path component that leads to a change, with the change
// recorded at that path itself (its event, MonitorEvents.h). The top node has the name "".
//
// Each node keeps, in memory only, its children by name. For a node read from the store the
// map fills one name at a time through the (parent, name) index, so that recording a change
// deep in a large tree reads only the nodes on its path; a node whose children are looked up
// often, and the operations that need every child (childrenNames, cleanUnusedEntries), read
// them all once. Children must be added and removed
// through these operations for the map to stay in step (rebuildChildDict mends it otherwise).
class FSMonitorData : public store::ManagedObject, public MonitorDataNode {
public:
    FSMonitorData();
    ~FSMonitorData() override;

    QString name() const;
    quint16 event() const override;
    // Written only when it changes.
    void setEvent(quint16 event) override;
    FSMonitorData* parent() const;

    // Records a change (created, deleted or modified) at the path the components lead to
    // below this node, making the nodes on the way, and merges it into that node's event;
    // a node created and then deleted goes (but never this node when it is the top).
    void recordEvent(quint16 change, std::span<const QStringView> components);

    // Folds the node at the same position of another, older tree (another store) into this
    // one, and recursively everything below it. Saves this node's store now and then; the
    // caller saves at the end. The other tree is only read. Answers the first failure of those
    // saves: the fold itself always completes.
    [[nodiscard]] Status reEnterUnhandledMonitorData(FSMonitorData& other);

    // Prunes, depth first, every node below and at this one that has neither children nor
    // an event. The top node stays.
    void cleanUnusedEntries();

    // In no particular order.
    QStringList childrenNames() override;
    using MonitorDataNode::childWithName;
    FSMonitorData* childWithName(QStringView name, bool addIfNeeded) override;
    // A new child with event 0 (whether or not one of that name exists).
    FSMonitorData* addChildWithName(QStringView name);
    // Deletes the child (and everything below it) from the store; nothing when there is none.
    void deleteChildWithName(QStringView name);
    // Builds the map of children afresh from the store's relationship.
    void rebuildChildDict();

    // Reads every node of the context's store in one query and fills every node's map of
    // children, for the operations that visit a whole tree (folding, pruning), which would
    // otherwise read the children of each node with a query of its own.
    static void readWholeTree(store::ObjectContext& context);

protected:
    void willTurnIntoFault() override;

private:
    struct ChildMap;
    ChildMap& childMap();
    ChildMap& completeChildMap();
    FSMonitorData* storedChild(QStringView name);
    Status saveProgress();

    std::unique_ptr<ChildMap> children_;
};

} // namespace vorn::monitor
