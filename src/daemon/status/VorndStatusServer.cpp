/*
 * Answers other processes' status calls on a thread of its own: sleeping the computer, reading and
 * changing the wake flag, and the version. The server makes the status object, moves it to the
 * thread and then vends it on the bus. Calls that change the system first pass one check of the
 * caller's uid; reading calls skip it.
 */
#include "daemon/status/VorndStatusServer.h"

#include "core/auth/AdminRight.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/CallerIdentity.h"
#include "core/ipc/VendedService.h"
#include "core/util/Log.h"
#include "core/util/PowerControl.h"
#include "daemon/scheduler/ScheduledStores.h"
#include "daemon/status/VorndPrefs.h"

#include <QDBusMessage>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vorn::daemon {

namespace {

// Gives an empty name when the uid has no account or the lookup fails. The fields of the entry
// point into the buffer, so the name is copied out before the buffer goes.
QString accountName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace

VorndStatusObject::VorndStatusObject(SchedulerWaking& scheduler) : scheduler_(scheduler) {}

// Answers false only after the refusal is logged and an error reply sent, so a slot that gets
// false just returns. Qt D-Bus then ignores the slot's return value.
bool VorndStatusObject::callerMayChangeTheSystem() {
    Result<uid_t> uid = ipc::callerUid(*this);
    if (uid.ok() && (*uid == 0 || auth::userHasAdminRight(accountName(*uid)))) return true;
    const QString who = uid.ok() ? QStringLiteral("user %1").arg(*uid) : uid.error().toString();
    logMessage(QStringLiteral("Refused %1 to %2: only root and administrators may do that")
                   .arg(message().member(), who));
    sendErrorReply(ipc::kMonitorRefusedError,
                   QStringLiteral("Only root and administrators may do that"));
    return false;
}

int VorndStatusObject::sleepComputerNow() {
    if (!callerMayChangeTheSystem()) return -1;
    const Status slept = requestSystemPower(PowerRequest::Sleep);
    if (slept) return 0;
    logMessage(slept.error().toString());
    // A failure whose code is 0 becomes -1, since 0 would tell the caller the computer went to
    // sleep.
    return slept.error().code() != 0 ? slept.error().code() : -1;
}

void VorndStatusObject::setWakeOnSchedule(bool wake) {
    if (!callerMayChangeTheSystem()) return;
    if (Status changed = VorndPrefs::setWakeBeforeScheduledRuns(wake); !changed)
        logMessage(changed.error().toString());
    // The next pass sets or cancels the wake-up at once.
    scheduler_.clearNextActivityDate();
}

bool VorndStatusObject::wakeOnSchedule() {
    return VorndPrefs::wakeBeforeScheduledRuns();
}

QString VorndStatusObject::versionString() {
    return kVorndVersion;
}

Result<std::unique_ptr<VorndStatusServer>> VorndStatusServer::start(SchedulerWaking& scheduler) {
    std::unique_ptr<VorndStatusServer> server(new VorndStatusServer());
    server->object_ = new VorndStatusObject(scheduler);
    server->thread_.setObjectName(QStringLiteral("vornd status service"));
    // Moved before it is vended, so that calls find the object already living in the thread.
    server->object_->moveToThread(&server->thread_);
    QObject::connect(&server->thread_, &QThread::finished, server->object_, &QObject::deleteLater);
    server->thread_.start();
    Result<std::unique_ptr<ipc::VendedService>> vended = ipc::VendedService::vend(
        ipc::BusKind::System, ipc::kVorndStatusService, ipc::kVorndStatusPath, server->object_,
        QDBusConnection::ExportAllSlots);
    if (!vended.ok()) {
        logMessage(QStringLiteral("Couldn't start status server!"));
        return vended.error();
    }
    server->vended_ = std::move(*vended);
    logMessage(QStringLiteral("vornd status server running"));
    return server;
}

VorndStatusServer::~VorndStatusServer() {
    // The service goes first, while its object still exists. The thread must have ended before its
    // QThread member is destroyed, and its finished signal deletes the object.
    vended_.reset();
    thread_.quit();
    thread_.wait();
}

} // namespace vorn::daemon
