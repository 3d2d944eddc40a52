#pragma once

#include "core/ipc/BusNames.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <stdexcept>
#include <string>

namespace vorn::bench {

// The daemon of the same build watching the file system for Stillpass, on private buses and
// with its system folders in a temporary folder (both named in this process's environment,
// so that the engines it starts reach the same daemon). Root only: it watches with fanotify.
class ChangeTrackingDaemon {
public:
    explicit ChangeTrackingDaemon(const std::string& engine) {
        buses_.start();
        const std::string folder = engine.substr(0, engine.rfind('/'));
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QString::fromStdString(folder + "/vornd"), {});
        if (!daemon_.waitForStarted()) throw std::runtime_error("can't start vornd");
        const QDeadlineTimer deadline(20'000);
        QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
        while (!bus->isServiceRegistered(ipc::kVorndMonitorService).value()) {
            if (deadline.hasExpired() || daemon_.state() != QProcess::Running)
                throw std::runtime_error("vornd never served its monitor");
            QThread::msleep(50);
        }
    }
    ~ChangeTrackingDaemon() {
        daemon_.terminate();
        daemon_.waitForFinished(10'000);
    }
    ChangeTrackingDaemon(const ChangeTrackingDaemon&) = delete;
    ChangeTrackingDaemon& operator=(const ChangeTrackingDaemon&) = delete;

private:
    test::TestEnvironment buses_;
    QProcess daemon_;
};

} // namespace vorn::bench
