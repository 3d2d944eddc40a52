#pragma once

#include <QStringList>
#include <QStringView>
#include <QtGlobal>

namespace vorn::monitor {

class FSMonitorData;

// A node of Stillpass data as a scan reads it: a node of a store's tree, or the virtual top of
// a list root whose members each have a tree of their own.
class MonitorDataNode {
public:
    virtual ~MonitorDataNode() = default;

    virtual quint16 event() const = 0;
    virtual void setEvent(quint16 event) = 0;
    // The names of the children: the names below which changes were recorded.
    virtual QStringList childrenNames() = 0;
    // The child of that name; made when missing and asked to (a list root's top never makes one).
    virtual FSMonitorData* childWithName(QStringView name, bool addIfNeeded) = 0;
    FSMonitorData* childWithName(QStringView name) { return childWithName(name, true); }
};

} // namespace vorn::monitor
