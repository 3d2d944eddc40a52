#include "engine/run/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace vorn::engine {

namespace {
constexpr int kLogindTimeoutMs = 2000;
} // namespace

SleepInhibitor::~SleepInhibitor() {
    release();
}

void SleepInhibitor::acquire() {
    if (answer_) return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Vorn")
         << QStringLiteral("A backup is running") << QStringLiteral("block");
    answer_ = bus.asyncCall(call, kLogindTimeoutMs);
}

void SleepInhibitor::release() {
    // The answer's descriptor closes with it; one still on its way is dropped as it arrives.
    answer_.reset();
}

} // namespace vorn::engine
