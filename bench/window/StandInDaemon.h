#pragma once

#include "core/ipc/BusNames.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace vorn::bench {

// The daemon's status and monitor services on the test's system bus, answered at once from
// this process on a connection of its own (every call gets the text "stand-in"), so that the
// window's schedule page finds a helper that runs.
class StandInDaemon {
public:
    StandInDaemon()
        : bus_(QDBusConnection::connectToBus(test::TestEnvironment::systemBusAddress(),
                                             QStringLiteral("bench-daemon"))) {
        ok_ = bus_.registerVirtualObject(ipc::kVorndStatusPath, &answers_) &&
              bus_.registerVirtualObject(ipc::kVorndMonitorPath, &answers_) &&
              bus_.registerService(ipc::kVorndStatusService) &&
              bus_.registerService(ipc::kVorndMonitorService);
    }
    ~StandInDaemon() {
        bus_.unregisterService(ipc::kVorndMonitorService);
        bus_.unregisterService(ipc::kVorndStatusService);
        bus_.unregisterObject(ipc::kVorndMonitorPath);
        bus_.unregisterObject(ipc::kVorndStatusPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-daemon"));
    }
    StandInDaemon(const StandInDaemon&) = delete;
    StandInDaemon& operator=(const StandInDaemon&) = delete;
    bool ok() const { return ok_; }

private:
    class Answers : public QDBusVirtualObject {
    public:
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
            if (message.type() != QDBusMessage::MethodCallMessage) return false;
            bus.send(message.createReply(QStringLiteral("stand-in")));
            return true;
        }
    };

    QDBusConnection bus_;
    Answers answers_;
    bool ok_ = false;
};

} // namespace vorn::bench
