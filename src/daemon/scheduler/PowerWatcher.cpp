/*
 * Subscribes to logind's PrepareForSleep signal and calls the resumed callback when its argument
 * is false, which marks the wake.
 */
#include "daemon/scheduler/PowerWatcher.h"

#include "core/ipc/Bus.h"
#include "core/util/Log.h"

namespace vorn::daemon {

PowerWatcher::PowerWatcher(std::function<void()> resumed, QObject* parent)
    : QObject(parent), resumed_(std::move(resumed)) {
    // Qt matches the slot by its text at run time, so the string must stay in step with the name
    // and parameter of prepareForSleep().
    listening_ = ipc::busConnection(ipc::BusKind::System)
                     .connect(QStringLiteral("org.freedesktop.login1"),
                              QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"),
                              QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (!listening_) logMessage(QStringLiteral("Couldn't listen for the system's sleep and wake"));
}

void PowerWatcher::prepareForSleep(bool sleeping) {
    // Going to sleep needs nothing: the wake-up is set already.
    if (!sleeping && resumed_) resumed_();
}

} // namespace vorn::daemon
