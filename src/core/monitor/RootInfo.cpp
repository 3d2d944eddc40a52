/*
 * Turns an absolute path into components below the stored root path and hands them, with the
 * change, to the top node of the tree.
 */
#include "core/monitor/RootInfo.h"

#include "core/monitor/FSMonitorData.h"
#include "core/monitor/RootRelativePath.h"

namespace vorn::monitor {

FSMonitorData* RootInfo::monitorData() const {
    return toOneAs<FSMonitorData>(u"monitorData");
}

void RootInfo::setMonitorData(FSMonitorData* top) {
    setToOne(u"monitorData", top);
}

bool RootInfo::recordEvent(quint16 change, QStringView path) {
    FSMonitorData* top = monitorData();
    if (!top) return false;
    const QString root = rootPath();
    const std::optional<QStringView> below = pathBelowRoot(path, root);
    if (!below) return false;
    // The components are views into path, so its text must outlive the call. For the root itself
    // the list is empty.
    const QList<QStringView> components = pathComponents(*below);
    top->recordEvent(change, {components.constData(), size_t(components.size())});
    return true;
}

} // namespace vorn::monitor
