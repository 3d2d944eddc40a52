#pragma once

#include "core/ipc/Notifications.h"

#include <QDBusMessage>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QStringList>

#include <sys/types.h>

namespace vorn::ipc {

// Receives the named notifications from the session bus and the system bus, whichever exist.
// A notification posted to all sessions arrives on both buses; it is passed on once. Any user can
// send signals on the system bus, so from there only root's notifications and those of an engine
// serving servedUser (by default this process's user; checked as EngineClient checks it) are
// passed on; the session bus carries only this user's.
class NotificationObserver : public QObject {
    Q_OBJECT
public:
    explicit NotificationObserver(const QStringList& names, QObject* parent = nullptr);
    NotificationObserver(const QStringList& names, uid_t servedUser, QObject* parent = nullptr);
    ~NotificationObserver() override;

    // Whether at least one bus is being listened to.
    bool isListening() const { return listening_; }

signals:
    void received(const vorn::ipc::Notification& notification);

private slots:
    void handleSessionSignal(const QDBusMessage& message);
    void handleSystemSignal(const QDBusMessage& message);
    void handleOwnerChange(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void pass(const QDBusMessage& message);
    bool seenBefore(const QString& postId);
    bool isTrustedSystemSender(const QString& sender);
    void checkEngineOwner(const QString& name, const QString& owner);
    void trust(const QString& sender);

    QStringList names_;
    uid_t servedUser_;
    // Senders on the system bus found to be root or a verified engine, by unique name (which the
    // bus never gives out twice). Engines are checked as they take their names, while they are
    // surely there: an engine posts the end of its run just before it exits.
    QSet<QString> trustedSenders_;
    QQueue<QString> trustedOrder_;
    bool listening_ = false;
    QSet<QString> recentPostIds_;
    QQueue<QString> recentOrder_;
};

} // namespace vorn::ipc
