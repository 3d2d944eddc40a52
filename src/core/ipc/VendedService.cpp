/*
 * Puts objects on a bus under one name and takes them off again when the owning instance is
 * destroyed. vend() creates the instance first and lets it record each step that succeeds, in
 * objectPaths_ and ownsName_. The destructor undoes just what was recorded, so a failure halfway
 * needs no cleanup of its own.
 */
#include "core/ipc/VendedService.h"

#include "core/ipc/IpcError.h"

#include <QDBusError>

namespace vorn::ipc {

VendedService::VendedService(BusKind bus, QString serviceName)
    : bus_(bus), serviceName_(std::move(serviceName)) {}

Result<std::unique_ptr<VendedService>>
VendedService::vend(BusKind bus, const QString& serviceName, const QString& objectPath,
                    QObject* object, QDBusConnection::RegisterOptions options) {
    QDBusConnection connection = busConnection(bus);
    if (!connection.isConnected())
        return Error::vorn(kNoBus, QStringLiteral("EE73E5FD-B7A2-44E3-9FF2-43BB35D3E350"),
                           QStringLiteral("The %1 can't be reached to vend \"%2\"")
                               .arg(busLabel(bus), serviceName));
    // Held by a unique_ptr from here on, so both error returns below run the destructor.
    std::unique_ptr<VendedService> service(new VendedService(bus, serviceName));
    if (Status added = service->addObject(objectPath, object, options); !added)
        return added.error();

    // Qt asks for the name without queueing or replacing: a second vendor fails at once.
    if (!connection.registerService(serviceName))
        return Error::vorn(kNameTaken, QStringLiteral("F05764EA-2C5B-4BC6-95CC-9AC591520C67"),
                           QStringLiteral("Couldn't take the name \"%1\" on the %2")
                               .arg(serviceName, busLabel(bus)))
            .with(kDBusErrorNameKey, connection.lastError().name());
    // Still false when the name was refused above, so the destructor then removes the object but
    // doesn't release a name this instance never got.
    service->ownsName_ = true;
    return service;
}

Status VendedService::addObject(const QString& objectPath, QObject* object,
                                QDBusConnection::RegisterOptions options) {
    QDBusConnection connection = busConnection(bus_);
    if (!connection.registerObject(objectPath, object, options))
        return Error::vorn(kNameTaken, QStringLiteral("8D1C2F4F-30EB-44E5-A758-A7C11945ECB1"),
                           QStringLiteral("Couldn't register an object at %1 on the %2")
                               .arg(objectPath, busLabel(bus_)))
            .with(kDBusErrorNameKey, connection.lastError().name());
    // Recorded only on success: the destructor must not unregister a path that was refused here
    // because another object holds it.
    objectPaths_ << objectPath;
    return {};
}

VendedService::~VendedService() {
    QDBusConnection connection = busConnection(bus_);
    // The reverse of vend(): the name goes first, so peers don't find it owned while its objects
    // are already gone.
    if (ownsName_) connection.unregisterService(serviceName_);
    for (const QString& path : objectPaths_)
        connection.unregisterObject(path);
}

} // namespace vorn::ipc
