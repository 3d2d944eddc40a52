/*
 * Keeps a map of the mounted volumes and compares it with the kernel's mount table whenever poll()
 * signals a change. start() makes the first comparison on the caller's thread, and later ones come
 * from the watching thread, so the callbacks can run on either. stop() wakes that thread through
 * an event descriptor and joins it, so it must not be called from a callback there.
 */
#include "daemon/scheduler/MountWatcher.h"

#include "core/util/Log.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeUUID.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vorn::daemon {

MountWatcher::MountWatcher(VolumeChange appeared, VolumeChange disappeared)
    : appeared_(std::move(appeared)), disappeared_(std::move(disappeared)) {}

MountWatcher::~MountWatcher() {
    stop();
}

Status MountWatcher::start() {
    if (thread_.joinable()) return {};
    table_.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!table_.isValid())
        return Error::fromErrno(QStringLiteral("6770FFF4-33CF-4915-843C-32D83E4ECEF0"),
                                QStringLiteral("Couldn't open the mount table"));
    // Nothing reads this counter back to zero, so a stop written before the thread reaches poll()
    // still ends it, and a new start needs a new event.
    stopEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent_.isValid())
        return Error::fromErrno(QStringLiteral("B633BADD-76CF-4FA6-8424-2A68B2201641"),
                                QStringLiteral("Couldn't make the mount watcher's stop event"));
    // The table is already open, so a mount made during this scan still wakes the first poll().
    rescan();
    thread_ = std::thread([this] { watch(); });
    return {};
}

void MountWatcher::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopEvent_.get(), &one, sizeof one);
    thread_.join();
}

void MountWatcher::watch() {
    for (;;) {
        struct pollfd watched[2] = {{table_.get(), POLLPRI, 0}, {stopEvent_.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            logMessage(
                QStringLiteral("Stopped watching the mount table: %1").arg(qt_error_string(errno)));
            return;
        }
        // Checked before the table, so when both are ready the thread ends without reporting
        // further changes.
        if (watched[1].revents != 0) return;
        if (watched[0].revents & (POLLPRI | POLLERR)) {
            // The change is acknowledged by reading the table from its start.
            char buffer[4096];
            ::lseek(table_.get(), 0, SEEK_SET);
            while (::read(table_.get(), buffer, sizeof buffer) > 0) {
            }
            ::lseek(table_.get(), 0, SEEK_SET);
            rescan();
        }
    }
}

void MountWatcher::rescan() {
    // Held while the callbacks run, so a callback must not call rescan().
    std::lock_guard guard(scanLock_);
    QHash<QString, QString> now;
    for (const volumes::MountedVolume& volume : volumes::mountedVolumes()) {
        // Another volume mounted on the same place in between is another volume.
        const QString key = volume.mountPath + QChar(0) + volume.source;
        const auto seen = known_.constFind(key);
        if (seen != known_.constEnd()) {
            now.insert(key, *seen);
            continue;
        }
        // A volume without a UUID of its own and without a stored substitute can't be one a
        // script names, so nothing is written to it here.
        const QString uuid =
            volumes::volumeUUIDForVolume(volume, volumes::SubstituteCreation::Never);
        // An empty UUID is remembered too, which spares another lookup while the volume stays
        // mounted.
        now.insert(key, uuid);
        if (!uuid.isEmpty()) appeared_(uuid);
    }
    // Works from the remembered UUIDs, because a volume that has gone can't be asked for its own.
    for (auto it = known_.constBegin(); it != known_.constEnd(); ++it)
        if (!now.contains(it.key()) && !it.value().isEmpty()) disappeared_(it.value());
    known_ = std::move(now);
}

} // namespace vorn::daemon
