#include "core/ipc/EngineClient.h"

#include "core/ipc/BusNames.h"

namespace vorn::ipc {

namespace {
ServiceAddress engineAddress(BusKind bus, const QString& serviceName) {
    return ServiceAddress{bus, serviceName, kEngineServerPath, kEngineServerInterface};
}

bool hasErrorName(const Error& error, const QString& name) {
    return isIpcError(error, kRemoteError) && error.userInfo().value(kDBusErrorNameKey) == name;
}
} // namespace

EngineClient EngineClient::forService(const QString& serviceName, int timeoutMs) {
    const EngineClient onSession(BusKind::Session, serviceName, timeoutMs);
    if (onSession.isPresent()) return onSession;
    return EngineClient(BusKind::System, serviceName, timeoutMs);
}

EngineClient::EngineClient(BusKind bus, const QString& serviceName, int timeoutMs)
    : service_(engineAddress(bus, serviceName), timeoutMs) {}

Status EngineClient::callForStatus(const QString& method, const QVariantList& arguments) const {
    const Reply<QVariantList> reply = service_.call(method, arguments);
    if (!reply) return reply.error();
    return {};
}

Reply<QString> EngineClient::version() const {
    return service_.callFor<QString>(QStringLiteral("version"));
}
Status EngineClient::registerClient() const {
    return callForStatus(QStringLiteral("registerClient"));
}
Status EngineClient::deregisterClient() const {
    return callForStatus(QStringLiteral("deregisterClient"));
}
Status EngineClient::preparePreview() const {
    return callForStatus(QStringLiteral("preparePreview"));
}
Status EngineClient::run() const {
    return callForStatus(QStringLiteral("run"));
}
Status EngineClient::cancel() const {
    return callForStatus(QStringLiteral("cancel"));
}
Reply<int> EngineClient::runStatus() const {
    return service_.callFor<int>(QStringLiteral("runStatus"));
}
Reply<int> EngineClient::currentItemAction() const {
    return service_.callFor<int>(QStringLiteral("currentItemAction"));
}
Reply<QString> EngineClient::currentItemPath() const {
    return service_.callFor<QString>(QStringLiteral("currentItemPath"));
}
Reply<quint64> EngineClient::bytesComplete() const {
    return service_.callFor<quint64>(QStringLiteral("bytesComplete"));
}
Reply<quint64> EngineClient::bytesTotal() const {
    return service_.callFor<quint64>(QStringLiteral("bytesTotal"));
}
Reply<quint64> EngineClient::previewRoot() const {
    return service_.callFor<quint64>(QStringLiteral("previewRoot"));
}
Reply<QList<quint64>> EngineClient::previewRoots() const {
    return service_.callFor<QList<quint64>>(QStringLiteral("previewRoots"));
}
Status EngineClient::setFilterWithString(const QString& filter, quint16 flags) const {
    return callForStatus(QStringLiteral("setFilterWithString"),
                         {filter, QVariant::fromValue<quint16>(flags)});
}

bool isEngineBusy(const Error& error) {
    return hasErrorName(error, kEngineBusyError);
}

bool isEngineException(const Error& error) {
    return hasErrorName(error, kEngineExceptionError);
}

} // namespace vorn::ipc
