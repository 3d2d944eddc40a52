#include "core/ipc/NotificationObserver.h"

#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace vorn::ipc {

namespace {
constexpr qsizetype kRememberedPosts = 256;
const QString kSignature = QStringLiteral("sa{sv}s");
} // namespace

NotificationObserver::NotificationObserver(const QStringList& names, QObject* parent)
    : QObject(parent), names_(names) {
    for (const BusKind bus : {BusKind::Session, BusKind::System}) {
        QDBusConnection connection = busConnection(bus);
        if (!connection.isConnected()) continue;
        for (const QString& name : names_)
            listening_ |=
                connection.connect(QString(), kNotificationPath, kNotificationInterface, name,
                                   kSignature, this, SLOT(handleSignal(QDBusMessage)));
    }
}

NotificationObserver::~NotificationObserver() {
    for (const BusKind bus : {BusKind::Session, BusKind::System}) {
        QDBusConnection connection = busConnection(bus);
        if (!connection.isConnected()) continue;
        for (const QString& name : names_)
            connection.disconnect(QString(), kNotificationPath, kNotificationInterface, name,
                                  kSignature, this, SLOT(handleSignal(QDBusMessage)));
    }
}

void NotificationObserver::handleSignal(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || seenBefore(arguments.at(2).toString())) return;
    Notification notification;
    notification.name = message.member();
    notification.object = arguments.at(0).toString();
    notification.userInfo = qdbus_cast<QVariantMap>(arguments.at(1));
    emit received(notification);
}

bool NotificationObserver::seenBefore(const QString& postId) {
    if (postId.isEmpty()) return false;
    if (recentPostIds_.contains(postId)) return true;
    recentPostIds_.insert(postId);
    recentOrder_.enqueue(postId);
    if (recentOrder_.size() > kRememberedPosts) recentPostIds_.remove(recentOrder_.dequeue());
    return false;
}

} // namespace vorn::ipc
