#pragma once

#include "core/util/Result.h"

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

namespace vorn::ipc {
class VendedService;
}

namespace vorn::daemon {

class SchedulerWaking;

// The object behind "org.vorn.vornd.status": the daemon's version, the wake flag and putting
// the computer to sleep for another process. The daemon acts for any caller, so changing the
// flag and sleeping are for root and administrators only.
class VorndStatusObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndStatusProtocol")
public:
    explicit VorndStatusObject(SchedulerWaking& scheduler);

public slots:
    // 0 when the computer was asked to sleep, else the failure's code.
    int sleepComputerNow();
    void setWakeOnSchedule(bool wake);
    bool wakeOnSchedule();
    QString versionString();

private:
    bool callerMayChangeTheSystem();

    SchedulerWaking& scheduler_;
};

inline const QString kVorndVersion = QStringLiteral("6.5.6");

// Serves the status object on the system bus from a thread of its own.
class VorndStatusServer {
public:
    // Fails when the name can't be taken (another daemon holds it) or there is no bus.
    static Result<std::unique_ptr<VorndStatusServer>> start(SchedulerWaking& scheduler);
    ~VorndStatusServer();
    VorndStatusServer(const VorndStatusServer&) = delete;
    VorndStatusServer& operator=(const VorndStatusServer&) = delete;

private:
    VorndStatusServer() = default;
    QThread thread_;
    VorndStatusObject* object_ = nullptr;
    std::unique_ptr<ipc::VendedService> vended_;
};

} // namespace vorn::daemon
