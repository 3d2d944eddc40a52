/*
 * Turns engine requests into D-Bus calls by method name, in a blocking and an asynchronous form.
 * Both forms first ask verifiedTarget whom to call: the service name itself on the session bus, or
 * the checked owner's unique connection on the system bus. That owner is kept in the client after
 * the first successful check and reused by later calls, while a refusal goes back to the caller as
 * the call's own error. Two predicates at the end read the engine's D-Bus error name out of a
 * failed call.
 */
#include "core/ipc/EngineClient.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/EngineIdentity.h"

#include <unistd.h>

namespace vorn::ipc {

namespace {
ServiceAddress engineAddress(BusKind bus, const QString& serviceName) {
    return ServiceAddress{bus, serviceName, kEngineServerPath, kEngineServerInterface};
}

// The code alone says only that the peer answered with an error; the D-Bus name kept in userInfo
// tells which one.
bool hasErrorName(const Error& error, const QString& name) {
    return isIpcError(error, kRemoteError) && error.userInfo().value(kDBusErrorNameKey) == name;
}
} // namespace

// The bus is chosen once, here, and an engine that later shows up on the other one isn't noticed.
// A name owned on neither bus still gives a client, on the system bus, whose calls then fail when
// the owner is looked up.
EngineClient EngineClient::forService(const QString& serviceName, int timeoutMs) {
    const EngineClient onSession(BusKind::Session, serviceName, timeoutMs);
    if (onSession.isPresent()) return onSession;
    return EngineClient(BusKind::System, serviceName, timeoutMs);
}

EngineClient::EngineClient(BusKind bus, const QString& serviceName, int timeoutMs)
    : EngineClient(bus, serviceName, ::getuid(), timeoutMs) {}

EngineClient::EngineClient(BusKind bus, const QString& serviceName, uid_t servedUser, int timeoutMs)
    : service_(engineAddress(bus, serviceName), timeoutMs), servedUser_(servedUser) {}

// The pointer leads into this client, so it holds only while the client lives. A failed check
// leaves verifiedOwner_ empty and the next call checks again; a successful check isn't repeated.
// When that owner leaves the bus, the client doesn't move on to a new owner of the same name, so a
// fresh client is needed.
Result<const RemoteService*> EngineClient::verifiedTarget() const {
    // The session bus admits only this user's processes.
    if (bus() == BusKind::Session) return &service_;
    if (!verifiedOwner_) {
        const Result<QString> owner = verifiedEngineOwner(bus(), serviceName(), servedUser_);
        if (!owner) return owner.error();
        // Calling the unique name rather than the service name keeps a process that takes the name
        // over after the check from receiving the calls.
        verifiedOwner_.emplace(engineAddress(bus(), owner.value()), service_.timeoutMs());
    }
    return &*verifiedOwner_;
}

Status EngineClient::callForStatus(const QString& method, const QVariantList& arguments) const {
    const Result<const RemoteService*> target = verifiedTarget();
    if (!target) return target.error();
    // The reply's values are dropped, as these methods only succeed or fail.
    const Reply<QVariantList> reply = target.value()->call(method, arguments);
    if (!reply) return reply.error();
    return {};
}

Reply<QString> EngineClient::version() const {
    return callFor<QString>(QStringLiteral("version"));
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
    return callFor<int>(QStringLiteral("runStatus"));
}
Reply<int> EngineClient::currentItemAction() const {
    return callFor<int>(QStringLiteral("currentItemAction"));
}
Reply<QString> EngineClient::currentItemPath() const {
    return callFor<QString>(QStringLiteral("currentItemPath"));
}
Reply<quint64> EngineClient::bytesComplete() const {
    return callFor<quint64>(QStringLiteral("bytesComplete"));
}
Reply<quint64> EngineClient::bytesTotal() const {
    return callFor<quint64>(QStringLiteral("bytesTotal"));
}
Reply<quint64> EngineClient::previewRoot() const {
    return callFor<quint64>(QStringLiteral("previewRoot"));
}
Reply<QList<quint64>> EngineClient::previewRoots() const {
    return callFor<QList<quint64>>(QStringLiteral("previewRoots"));
}
Status EngineClient::setFilterWithString(const QString& filter, quint16 flags) const {
    // fromValue keeps the flags a 16-bit unsigned D-Bus argument; a plain int would go out as a
    // 32-bit one, which is a different signature.
    return callForStatus(QStringLiteral("setFilterWithString"),
                         {filter, QVariant::fromValue<quint16>(flags)});
}

// done is moved into exactly one of the two branches, so a refused target and a sent call can't
// both answer. The refusal is queued rather than delivered here, so done never runs before this
// function returns.
void EngineClient::callForStatusAsync(const QString& method, const QVariantList& arguments,
                                      QObject* context, Done done) const {
    const Result<const RemoteService*> target = verifiedTarget();
    if (!target) return answerLater(context, std::move(done), target.error());
    target.value()->callAsync(method, arguments, context,
                              [done = std::move(done)](const Reply<QVariantList>& reply) {
                                  done(reply ? Status() : Status(reply.error()));
                              });
}

void EngineClient::registerClient(QObject* context, Done done) const {
    callForStatusAsync(QStringLiteral("registerClient"), {}, context, std::move(done));
}
void EngineClient::deregisterClient(QObject* context, Done done) const {
    callForStatusAsync(QStringLiteral("deregisterClient"), {}, context, std::move(done));
}
void EngineClient::preparePreview(QObject* context, Done done) const {
    callForStatusAsync(QStringLiteral("preparePreview"), {}, context, std::move(done));
}
void EngineClient::run(QObject* context, Done done) const {
    callForStatusAsync(QStringLiteral("run"), {}, context, std::move(done));
}
void EngineClient::cancel(QObject* context, Done done) const {
    callForStatusAsync(QStringLiteral("cancel"), {}, context, std::move(done));
}
void EngineClient::setFilterWithString(const QString& filter, quint16 flags, QObject* context,
                                       Done done) const {
    callForStatusAsync(QStringLiteral("setFilterWithString"),
                       {filter, QVariant::fromValue<quint16>(flags)}, context, std::move(done));
}
void EngineClient::runStatus(QObject* context, Answer<int> answer) const {
    callForAsync<int>(QStringLiteral("runStatus"), context, std::move(answer));
}
void EngineClient::currentItemAction(QObject* context, Answer<int> answer) const {
    callForAsync<int>(QStringLiteral("currentItemAction"), context, std::move(answer));
}
void EngineClient::currentItemPath(QObject* context, Answer<QString> answer) const {
    callForAsync<QString>(QStringLiteral("currentItemPath"), context, std::move(answer));
}
void EngineClient::bytesComplete(QObject* context, Answer<quint64> answer) const {
    callForAsync<quint64>(QStringLiteral("bytesComplete"), context, std::move(answer));
}
void EngineClient::bytesTotal(QObject* context, Answer<quint64> answer) const {
    callForAsync<quint64>(QStringLiteral("bytesTotal"), context, std::move(answer));
}

// An engine that is absent or timed out gives false, since those failures have codes of their own.
bool isEngineBusy(const Error& error) {
    return hasErrorName(error, kEngineBusyError);
}

bool isEngineException(const Error& error) {
    return hasErrorName(error, kEngineExceptionError);
}

} // namespace vorn::ipc
