/*
 * Gathers the top nodes of a list root's members into one hash when constructed, and afterwards
 * answers names and lookups from that hash alone. The nodes are held as plain pointers and never
 * deleted here.
 */
#include "core/monitor/ItemizedMonitorData.h"

#include "core/model/Root.h"
#include "core/monitor/FSMonitorData.h"

#include <QCollator>

#include <algorithm>

namespace vorn::monitor {

ItemizedMonitorData::ItemizedMonitorData(model::Root& listRoot, bool& useMonitorData,
                                         bool& trustMonitorData,
                                         const LeafMonitorData& monitorDataOfLeaf)
    : root_(&listRoot) {
    for (model::Root* member : listRoot.containedRootsArray()) {
        model::Root* leaf = member;
        while (model::Root* inner = leaf->anyContainedRoot())
            leaf = inner;
        // Both flags are passed by reference for each member, so a single leaf can clear them for
        // the whole list. A leaf without data gets no entry.
        if (FSMonitorData* top = monitorDataOfLeaf(*leaf, useMonitorData, trustMonitorData))
            subrootMonitorData_.insert(leaf->name(), top);
    }
}

QStringList ItemizedMonitorData::childrenNames() {
    QStringList names = subrootMonitorData_.keys();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

FSMonitorData* ItemizedMonitorData::childWithName(QStringView name, bool) {
    return subrootMonitorData_.value(name.toString());
}

} // namespace vorn::monitor
