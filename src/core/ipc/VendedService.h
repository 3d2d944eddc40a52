#pragma once

#include "core/ipc/Bus.h"
#include "core/util/Result.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace vorn::ipc {

// Objects of this process offered to others under a name on a bus. The objects are in place
// before the name is taken, so whoever sees the name appear can call them at once; the name
// and the objects go when this goes. Calls arrive in the thread of each object.
class VendedService {
public:
    // Registers the object at the path, then takes the name. Fails when the name is owned
    // already (kNameTaken) or the bus can't be reached.
    static Result<std::unique_ptr<VendedService>>
    vend(BusKind bus, const QString& serviceName, const QString& objectPath, QObject* object,
         QDBusConnection::RegisterOptions options = QDBusConnection::ExportAdaptors);

    ~VendedService();
    VendedService(const VendedService&) = delete;
    VendedService& operator=(const VendedService&) = delete;

    // A further object under the same name (one object per protocol).
    Status addObject(const QString& objectPath, QObject* object,
                     QDBusConnection::RegisterOptions options = QDBusConnection::ExportAdaptors);

    BusKind bus() const { return bus_; }
    const QString& serviceName() const { return serviceName_; }
    QDBusConnection connection() const { return busConnection(bus_); }

private:
    VendedService(BusKind bus, QString serviceName);

    BusKind bus_;
    QString serviceName_;
    QStringList objectPaths_;
    bool ownsName_ = false;
};

} // namespace vorn::ipc
