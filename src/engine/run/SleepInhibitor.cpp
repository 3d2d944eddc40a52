#include "engine/run/SleepInhibitor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace vorn::engine {

SleepInhibitor::~SleepInhibitor() {
    release();
}

void SleepInhibitor::acquire() {
    if (fd_ >= 0) return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Vorn")
         << QStringLiteral("A backup is running") << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    // The lock lasts as long as a descriptor to it stays open: keep our own copy.
    if (descriptor.isValid()) fd_ = fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

void SleepInhibitor::release() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

} // namespace vorn::engine
