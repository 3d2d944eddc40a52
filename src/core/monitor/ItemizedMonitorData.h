#pragma once

#include "core/monitor/MonitorDataNode.h"

#include <QHash>
#include <QString>

#include <functional>

namespace vorn::model {
class Root;
}

namespace vorn::monitor {

class FSMonitorData;

// The monitor data of a leaf root (one that contains no roots), given by the engine: opens the
// root's store and answers its top node, or nothing; it may clear either flag (use: the store
// has a tree; trust: the tree covers every change).
using LeafMonitorData =
    std::function<FSMonitorData*(model::Root& leaf, bool& useMonitorData, bool& trustMonitorData)>;

// The virtual top of a list root's Stillpass data: its members' trees side by side, each
// under the member's name. It records nothing itself.
class ItemizedMonitorData : public MonitorDataNode {
public:
    // For each member of the list root, the tree of the leaf reached by going down through any
    // one contained root each time, kept under that leaf's name when there is one.
    ItemizedMonitorData(model::Root& listRoot, bool& useMonitorData, bool& trustMonitorData,
                        const LeafMonitorData& monitorDataOfLeaf);

    model::Root* root() const { return root_; }
    const QHash<QString, FSMonitorData*>& subrootMonitorData() const { return subrootMonitorData_; }

    quint16 event() const override { return 0; }
    void setEvent(quint16) override {}
    // The member names, sorted as the user's language sorts them, ignoring case.
    QStringList childrenNames() override;
    using MonitorDataNode::childWithName;
    // The member's top node, or nothing; never makes one.
    FSMonitorData* childWithName(QStringView name, bool addIfNeeded) override;

private:
    model::Root* root_; // not owned: the list root outlives this
    QHash<QString, FSMonitorData*> subrootMonitorData_;
};

} // namespace vorn::monitor
