/*
 * Listens on both buses for the named notifications and emits received for posts whose id it
 * doesn't remember. Session signals go straight to pass, while system signals must first come from
 * a trusted sender, which is root or a verified engine. Trust is gathered ahead of time, from the
 * engine names already owned and from later owner changes, and otherwise when a signal arrives. A
 * remembered sender stays trusted after it leaves the bus, when its uid and pid could no longer be
 * asked, so the last post of an engine that exits at once still gets through.
 */
#include "core/ipc/NotificationObserver.h"

#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/EngineIdentity.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>

#include <unistd.h>

namespace vorn::ipc {

namespace {
constexpr qsizetype kRememberedPosts = 256;
constexpr qsizetype kRememberedSenders = 1024;
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kOwnerChanged = QStringLiteral("NameOwnerChanged");
// A string, a map from strings to variants and a string: the object, the user info and the post id
// that pass reads.
const QString kSignature = QStringLiteral("sa{sv}s");

const char* slotFor(BusKind bus) {
    return bus == BusKind::Session ? SLOT(handleSessionSignal(QDBusMessage))
                                   : SLOT(handleSystemSignal(QDBusMessage));
}
} // namespace

NotificationObserver::NotificationObserver(const QStringList& names, QObject* parent)
    : NotificationObserver(names, ::getuid(), parent) {}

NotificationObserver::NotificationObserver(const QStringList& names, uid_t servedUser,
                                           QObject* parent)
    : QObject(parent), names_(names), servedUser_(servedUser) {
    for (const BusKind bus : {BusKind::Session, BusKind::System}) {
        QDBusConnection connection = busConnection(bus);
        if (!connection.isConnected()) continue;
        // The empty service name accepts any sender, which is why the system slot has to check who
        // sent a signal. listening_ turns true once a single subscription succeeds.
        for (const QString& name : names_)
            listening_ |= connection.connect(QString(), kNotificationPath, kNotificationInterface,
                                             name, kSignature, this, slotFor(bus));
    }
    QDBusConnection system = busConnection(BusKind::System);
    if (!system.isConnected()) return;
    // Subscribed before the names are listed, so an engine that appears in between is caught by
    // one or the other.
    system.connect(kBusService, kBusPath, kBusService, kOwnerChanged, this,
                   SLOT(handleOwnerChange(QString, QString, QString)));
    const QDBusReply<QStringList> owned = system.interface()->registeredServiceNames();
    for (const QString& name : owned.value())
        if (name.startsWith(kEngineServiceNamePrefix))
            checkEngineOwner(name, system.interface()->serviceOwner(name).value());
}

NotificationObserver::~NotificationObserver() {
    for (const BusKind bus : {BusKind::Session, BusKind::System}) {
        QDBusConnection connection = busConnection(bus);
        if (!connection.isConnected()) continue;
        for (const QString& name : names_)
            connection.disconnect(QString(), kNotificationPath, kNotificationInterface, name,
                                  kSignature, this, slotFor(bus));
    }
    QDBusConnection system = busConnection(BusKind::System);
    if (system.isConnected())
        system.disconnect(kBusService, kBusPath, kBusService, kOwnerChanged, this,
                          SLOT(handleOwnerChange(QString, QString, QString)));
}

void NotificationObserver::handleOwnerChange(const QString& name, const QString&,
                                             const QString& newOwner) {
    if (name.startsWith(kEngineServiceNamePrefix)) checkEngineOwner(name, newOwner);
}

void NotificationObserver::checkEngineOwner(const QString& name, const QString& owner) {
    // An empty owner means that the name was given up, or that its owner had gone by the time it
    // was asked for.
    if (owner.isEmpty() || trustedSenders_.contains(owner)) return;
    const Result<QString> verified = verifiedEngineOwner(BusKind::System, name, servedUser_);
    // The name may have changed hands since the owner was reported, so that owner is trusted only
    // if it is still the one verified.
    if (verified && verified.value() == owner) trust(owner);
}

// The caller makes sure that sender isn't in the set yet; a second copy in the queue would later
// remove an entry too early. The 1025th sender pushes out the oldest, which is checked afresh if
// it posts again.
void NotificationObserver::trust(const QString& sender) {
    trustedSenders_.insert(sender);
    trustedOrder_.enqueue(sender);
    if (trustedOrder_.size() > kRememberedSenders) trustedSenders_.remove(trustedOrder_.dequeue());
}

void NotificationObserver::handleSessionSignal(const QDBusMessage& message) {
    pass(message);
}

void NotificationObserver::handleSystemSignal(const QDBusMessage& message) {
    // Checked before the post id is remembered, so a forged copy can't hide the real one.
    if (!isTrustedSystemSender(message.service())) return;
    pass(message);
}

bool NotificationObserver::isTrustedSystemSender(const QString& sender) {
    if (trustedSenders_.contains(sender)) return true;
    if (!isRootOrVerifiedEngine(BusKind::System, sender, servedUser_)) return false;
    trust(sender);
    return true;
}

void NotificationObserver::pass(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The count is tested first because at(2) needs three arguments. seenBefore also records the
    // id, so it must run just once per message.
    if (arguments.size() != 3 || seenBefore(arguments.at(2).toString())) return;
    Notification notification;
    notification.name = message.member();
    notification.object = arguments.at(0).toString();
    // The nested map arrives as an undecoded QDBusArgument, which qdbus_cast unpacks.
    notification.userInfo = qdbus_cast<QVariantMap>(arguments.at(1));
    emit received(notification);
}

bool NotificationObserver::seenBefore(const QString& postId) {
    // Posts without an id can't be told apart, so they are passed on rather than taken for
    // repeats.
    if (postId.isEmpty()) return false;
    if (recentPostIds_.contains(postId)) return true;
    recentPostIds_.insert(postId);
    recentOrder_.enqueue(postId);
    // The 257th id drops the oldest, whose repeat would then pass as new.
    if (recentOrder_.size() > kRememberedPosts) recentPostIds_.remove(recentOrder_.dequeue());
    return false;
}

} // namespace vorn::ipc
