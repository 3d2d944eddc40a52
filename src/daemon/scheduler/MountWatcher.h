#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>

namespace vorn::daemon {

// Tells which volumes appear and go, by volume UUID, from the kernel's mount table: the table
// file signals every change to a reader that polls it. A volume's UUID is learnt when it
// appears and remembered, so that it is known when the volume has gone. The volumes mounted when
// watching starts count as appeared.
class MountWatcher {
public:
    using VolumeChange = std::function<void(const QString& volumeUUID)>;
    MountWatcher(VolumeChange appeared, VolumeChange disappeared);
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // Reports the volumes there now, then watches from a thread of its own.
    Status start();
    void stop();

    // Compares the mount table with the last one seen and reports the differences.
    void rescan();

private:
    void watch();

    VolumeChange appeared_;
    VolumeChange disappeared_;
    std::mutex scanLock_;
    QHash<QString, QString> known_; // mount path and source -> volume UUID ("" when none)
    UniqueFd table_;
    UniqueFd stopEvent_;
    std::thread thread_;
};

} // namespace vorn::daemon
