#include "core/ipc/RemoteService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace vorn::ipc {

namespace {
Error noBus(const ServiceAddress& address) {
    return Error::vorn(kNoBus, QStringLiteral("CBEF33E8-18CF-4BBC-82C5-784A80A8CD7E"),
                       QStringLiteral("The %1 can't be reached").arg(busLabel(address.bus)))
        .with(QStringLiteral("service"), address.service);
}

bool nameHasOwner(const QDBusConnection& bus, const QString& name) {
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}
} // namespace

RemoteService::RemoteService(ServiceAddress address, int timeoutMs)
    : address_(std::move(address)), timeoutMs_(timeoutMs) {}

bool RemoteService::isPresent() const {
    const QDBusConnection bus = busConnection(address_.bus);
    return bus.isConnected() && nameHasOwner(bus, address_.service);
}

Reply<QVariantList> RemoteService::call(const QString& method,
                                        const QVariantList& arguments) const {
    QDBusConnection bus = busConnection(address_.bus);
    if (!bus.isConnected()) return noBus(address_);

    QDBusMessage message =
        QDBusMessage::createMethodCall(address_.service, address_.path, address_.interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false); // a service that isn't running is absent, not started
    const QDBusMessage answer = bus.call(message, QDBus::Block, timeoutMs_);
    if (answer.type() == QDBusMessage::ReplyMessage) return answer.arguments();

    const QString errorName = answer.errorName();
    const QDBusError::ErrorType type = QDBusError(answer).type();
    Error error;
    if (type == QDBusError::ServiceUnknown ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        error = Error::vorn(kPeerAbsent, QStringLiteral("99049015-8A78-480F-9ECD-3FE4BBA2FDD9"),
                            QStringLiteral("No process serves \"%1\"").arg(address_.service));
    } else if (type == QDBusError::NoReply || type == QDBusError::Timeout ||
               type == QDBusError::TimedOut || type == QDBusError::Disconnected) {
        // The same error comes for a slow peer and one that went away: the bus tells which.
        if (nameHasOwner(bus, address_.service))
            error = Error::vorn(
                kTimedOut, QStringLiteral("386C1370-C595-42F4-9E3E-6EF26305BA4B"),
                QStringLiteral("\"%1\" didn't answer %2 in time").arg(address_.service, method));
        else
            error = Error::vorn(kPeerAbsent, QStringLiteral("464E02FF-3FBA-4F6E-A374-8A0EBE5864B5"),
                                QStringLiteral("\"%1\" went away before answering %2")
                                    .arg(address_.service, method));
    } else {
        error = Error::vorn(kRemoteError, QStringLiteral("2C7E672D-1CD2-4BEC-B58A-4A7C2C7E1229"),
                            answer.errorMessage());
    }
    error.with(kDBusErrorNameKey, errorName)
        .with(QStringLiteral("service"), address_.service)
        .with(QStringLiteral("method"), method);
    return error;
}

Status RemoteService::post(const QString& method, const QVariantList& arguments) const {
    QDBusConnection bus = busConnection(address_.bus);
    if (!bus.isConnected()) return noBus(address_);
    QDBusMessage message =
        QDBusMessage::createMethodCall(address_.service, address_.path, address_.interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    if (!bus.send(message))
        return Error::vorn(
                   kNoBus, QStringLiteral("9F6E0024-4511-41C5-AEB6-F96B5DD541E8"),
                   QStringLiteral("Couldn't send %1 to \"%2\"").arg(method, address_.service))
            .with(kDBusErrorNameKey, bus.lastError().name());
    return {};
}

Error RemoteService::badReply(const QString& method, const QVariantList& values) const {
    QStringList types;
    for (const QVariant& value : values)
        types << QString::fromLatin1(value.metaType().name());
    return Error::vorn(kBadReply, QStringLiteral("4B88FEBC-BCC2-4729-A585-6761A71CECA8"),
                       QStringLiteral("\"%1\" answered %2 with unexpected values (%3)")
                           .arg(address_.service, method, types.join(QStringLiteral(", "))))
        .with(QStringLiteral("service"), address_.service)
        .with(QStringLiteral("method"), method);
}

} // namespace vorn::ipc
