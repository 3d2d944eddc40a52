#pragma once

#include "core/ipc/Notifications.h"

#include <QDBusMessage>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QStringList>

namespace vorn::ipc {

// Receives the named notifications from the session bus and the system bus, whichever exist.
// A notification posted to all sessions arrives on both buses; it is passed on once.
class NotificationObserver : public QObject {
    Q_OBJECT
public:
    explicit NotificationObserver(const QStringList& names, QObject* parent = nullptr);
    ~NotificationObserver() override;

    // Whether at least one bus is being listened to.
    bool isListening() const { return listening_; }

signals:
    void received(const vorn::ipc::Notification& notification);

private slots:
    void handleSignal(const QDBusMessage& message);

private:
    bool seenBefore(const QString& postId);

    QStringList names_;
    bool listening_ = false;
    QSet<QString> recentPostIds_;
    QQueue<QString> recentOrder_;
};

} // namespace vorn::ipc
