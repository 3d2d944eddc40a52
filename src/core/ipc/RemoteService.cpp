/*
 * Calls the methods of one D-Bus service and turns what comes back into values or errors.
 * Blocking, asynchronous and one-way calls build their messages in methodCall(); answers to the
 * first two go through readAnswer(), which must be told whether the service's name still has an
 * owner when no answer came. On an unconnected bus a call ends in the noBus() error before
 * anything is sent. Asynchronous results arrive later through the context's event loop, not before
 * the method returns.
 */
#include "core/ipc/RemoteService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vorn::ipc {

namespace {
Error noBus(const ServiceAddress& address) {
    return Error::vorn(kNoBus, QStringLiteral("CBEF33E8-18CF-4BBC-82C5-784A80A8CD7E"),
                       QStringLiteral("The %1 can't be reached").arg(busLabel(address.bus)))
        .with(QStringLiteral("service"), address.service);
}

// Blocks until the bus answers; a failed query counts as no owner. The callers have made sure that
// the bus is connected.
bool nameHasOwner(const QDBusConnection& bus, const QString& name) {
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

// The bus's own address. Its interface bears the same name as the service, so kBusService is
// passed for both.
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

QDBusMessage methodCall(const ServiceAddress& address, const QString& method,
                        const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(address.service, address.path, address.interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false); // a service that isn't running is absent, not started
    return message;
}

// No answer came: the peer is slow, or it left without answering.
bool isUnanswered(const QDBusMessage& answer) {
    const QDBusError::ErrorType type = QDBusError(answer).type();
    return answer.type() == QDBusMessage::ErrorMessage &&
           (type == QDBusError::NoReply || type == QDBusError::Timeout ||
            type == QDBusError::TimedOut || type == QDBusError::Disconnected);
}
} // namespace

RemoteService::RemoteService(ServiceAddress address, int timeoutMs)
    : address_(std::move(address)), timeoutMs_(timeoutMs) {}

// An unconnected bus and a failed query both read as absent here, where isPresentAsync() gives an
// error instead.
bool RemoteService::isPresent() const {
    const QDBusConnection bus = busConnection(address_.bus);
    return bus.isConnected() && nameHasOwner(bus, address_.service);
}

// Asks the bus and not the service, so a hung service doesn't hold up the answer. A name without
// an owner gives false, a question that failed gives an error. If the context is destroyed first,
// answer isn't called, since the watcher and the queued call go with it.
void RemoteService::isPresentAsync(QObject* context, Answer<bool> answer) const {
    QDBusConnection bus = busConnection(address_.bus);
    if (!bus.isConnected()) {
        // Queued so that answer doesn't run inside this method, just as on a connected bus. The
        // error is captured by value, so this object may be gone by then.
        QMetaObject::invokeMethod(
            context, [answer, error = noBus(address_)] { answer(error); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage owned = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                        QStringLiteral("NameHasOwner"));
    owned << address_.service;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(owned, timeoutMs_), context);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                     [service = address_.service, answer](QDBusPendingCallWatcher* done) {
                         // The watcher is still emitting its signal, so it can't be deleted on the
                         // spot.
                         done->deleteLater();
                         const QDBusPendingReply<bool> reply = *done;
                         if (!reply.isError()) {
                             answer(reply.value());
                             return;
                         }
                         const bool late = isUnanswered(reply.reply());
                         answer(Error::vorn(late ? kTimedOut : kRemoteError,
                                            QStringLiteral("1B331D3F-43A9-4C06-AA21-3DA983FFA25B"),
                                            late ? QStringLiteral("The bus didn't tell in time "
                                                                  "whether \"%1\" is served")
                                                       .arg(service)
                                                 : reply.error().message())
                                    .with(kDBusErrorNameKey, reply.error().name())
                                    .with(QStringLiteral("service"), service));
                     });
}

Reply<QVariantList> RemoteService::call(const QString& method,
                                        const QVariantList& arguments) const {
    // callEach() gives one reply for each argument list, even without a bus, so there is a front
    // to take.
    return std::move(callEach(method, {arguments}).front());
}

// Sends every call before it waits for the first, so the waits overlap: with a timeout of 1000 ms,
// three calls to a hung peer run out after about 1000 ms together, not 3000. Replies stand in the
// order of argumentsOfEach, whichever came first, and an empty list gives none. The calling thread
// is blocked meanwhile.
std::vector<Reply<QVariantList>>
RemoteService::callEach(const QString& method, const QList<QVariantList>& argumentsOfEach) const {
    std::vector<Reply<QVariantList>> replies;
    QDBusConnection bus = busConnection(address_.bus);
    if (!bus.isConnected()) {
        // One error for each call, so that replies still match the argument lists by index.
        for (qsizetype i = 0; i < argumentsOfEach.size(); ++i)
            replies.push_back(noBus(address_));
        return replies;
    }
    std::vector<QDBusPendingCall> pending;
    for (const QVariantList& arguments : argumentsOfEach)
        pending.push_back(bus.asyncCall(methodCall(address_, method, arguments), timeoutMs_));
    for (QDBusPendingCall& call : pending) {
        call.waitForFinished();
        const QDBusMessage answer = call.reply();
        // The bus is asked about the owner only for an unanswered call; otherwise each good reply
        // would cost another blocking round trip.
        replies.push_back(readAnswer(answer, method,
                                     isUnanswered(answer) && nameHasOwner(bus, address_.service)));
    }
    return replies;
}

// Takes one step or two: the call and, only if that goes unanswered, a question to the bus whether
// the service still has an owner. This tells a slow peer from a vanished one without blocking.
// With a timeout of 1000 ms, answer may thus come after about 2000 ms. Destroying the context
// during either step drops the answer.
void RemoteService::callAsync(const QString& method, const QVariantList& arguments,
                              QObject* context, Answer<QVariantList> answer) const {
    QDBusConnection bus = busConnection(address_.bus);
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(
            context, [answer, error = noBus(address_)] { answer(error); }, Qt::QueuedConnection);
        return;
    }
    auto* pending = new QDBusPendingCallWatcher(
        bus.asyncCall(methodCall(address_, method, arguments), timeoutMs_), context);
    // The lambda holds a copy of this object, as the caller may let go of its own before the reply
    // comes.
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, context,
        [service = *this, method, answer, bus](QDBusPendingCallWatcher* finished) mutable {
            finished->deleteLater();
            const QDBusMessage reply = finished->reply();
            if (!isUnanswered(reply)) {
                // The false has no effect: readAnswer() looks at ownerRemains only when no answer
                // came.
                answer(service.readAnswer(reply, method, false));
                return;
            }
            QDBusMessage owned = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                                QStringLiteral("NameHasOwner"));
            owned << service.address_.service;
            // The parent is the context and not the finished watcher, which is about to be deleted
            // and would take this one with it.
            auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(owned, service.timeoutMs_),
                                                      finished->parent());
            QObject::connect(asked, &QDBusPendingCallWatcher::finished, finished->parent(),
                             [service, method, answer, reply](QDBusPendingCallWatcher* done) {
                                 done->deleteLater();
                                 const QDBusPendingReply<bool> hasOwner = *done;
                                 // A bus that doesn't tell is no news of the peer's end.
                                 const bool remains = hasOwner.isError() || hasOwner.value();
                                 answer(service.readAnswer(reply, method, remains));
                             });
        });
}

// Gives the reply's arguments or one of three errors: kPeerAbsent when no process serves the name
// or it went away, kTimedOut when the peer is there but silent or the bus refuses one more call to
// it, and kRemoteError for the rest.
Reply<QVariantList> RemoteService::readAnswer(const QDBusMessage& answer, const QString& method,
                                              bool ownerRemains) const {
    if (answer.type() == QDBusMessage::ReplyMessage) return answer.arguments();

    const QString errorName = answer.errorName();
    const QDBusError::ErrorType type = QDBusError(answer).type();
    Error error;
    // As calls don't start a service, one to a name without an owner comes back with such an error
    // from the bus instead of waiting for the timeout.
    if (type == QDBusError::ServiceUnknown ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        error = Error::vorn(kPeerAbsent, QStringLiteral("99049015-8A78-480F-9ECD-3FE4BBA2FDD9"),
                            QStringLiteral("No process serves \"%1\"").arg(address_.service));
    } else if (isUnanswered(answer)) {
        // The same error comes for a slow peer and one that went away: the bus tells which.
        if (ownerRemains)
            error = Error::vorn(
                kTimedOut, QStringLiteral("386C1370-C595-42F4-9E3E-6EF26305BA4B"),
                QStringLiteral("\"%1\" didn't answer %2 in time").arg(address_.service, method));
        else
            error = Error::vorn(kPeerAbsent, QStringLiteral("464E02FF-3FBA-4F6E-A374-8A0EBE5864B5"),
                                QStringLiteral("\"%1\" went away before answering %2")
                                    .arg(address_.service, method));
    } else if (type == QDBusError::LimitsExceeded) {
        // The bus itself refuses the call: too many of ours already wait on the peer (a system
        // bus lets 128 wait). That is the peer not answering, not an answer of its own.
        error = Error::vorn(kTimedOut, QStringLiteral("B7FFFD31-714D-4EDA-83B4-18F2FA452B8B"),
                            QStringLiteral("\"%1\" leaves too many calls unanswered to take %2")
                                .arg(address_.service, method));
    } else {
        // Other errors keep the text they came with; their D-Bus name is added below.
        error = Error::vorn(kRemoteError, QStringLiteral("2C7E672D-1CD2-4BEC-B58A-4A7C2C7E1229"),
                            answer.errorMessage());
    }
    error.with(kDBusErrorNameKey, errorName)
        .with(QStringLiteral("service"), address_.service)
        .with(QStringLiteral("method"), method);
    return error;
}

// Success means only that the connection took the message. No reply is awaited, so an absent
// service or a method that fails goes unnoticed here.
Status RemoteService::post(const QString& method, const QVariantList& arguments) const {
    QDBusConnection bus = busConnection(address_.bus);
    if (!bus.isConnected()) return noBus(address_);
    if (!bus.send(methodCall(address_, method, arguments)))
        return Error::vorn(
                   kNoBus, QStringLiteral("9F6E0024-4511-41C5-AEB6-F96B5DD541E8"),
                   QStringLiteral("Couldn't send %1 to \"%2\"").arg(method, address_.service))
            .with(kDBusErrorNameKey, bus.lastError().name());
    return {};
}

// Names the types of the values and not their contents: a string and an int give "(QString, int)",
// and an empty reply gives "()".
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
