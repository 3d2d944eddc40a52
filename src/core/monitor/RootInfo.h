#pragma once

#include "core/store/ManagedObject.h"

#include <QString>
#include <QStringView>

namespace vorn::monitor {

class FSMonitorData;

// The one record of a monitor-data store: which root it watches, for which script store, and
// whether its tree covers every change since it was started (validData).
class RootInfo : public store::ManagedObject {
public:
    QString rootUUID() const { return value(u"rootUUID").toString(); }
    void setRootUUID(const QString& uuid) { setValue(u"rootUUID", uuid); }
    QString rootPath() const { return value(u"rootPath").toString(); }
    void setRootPath(const QString& path) { setValue(u"rootPath", path); }
    QString owningStorePath() const { return value(u"owningStorePath").toString(); }
    void setOwningStorePath(const QString& path) { setValue(u"owningStorePath", path); }
    bool validData() const { return value(u"validData").toBool(); }
    void setValidData(bool valid) { setValue(u"validData", valid); }
    // The top of the tree (name "").
    FSMonitorData* monitorData() const;
    void setMonitorData(FSMonitorData* top);

    // Records a change (created, deleted or modified) at an absolute path inside the root.
    // A path outside the root, or a store without a tree, records nothing (false).
    bool recordEvent(quint16 change, QStringView path);
};

} // namespace vorn::monitor
