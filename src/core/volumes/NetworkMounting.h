#pragma once

#include "core/util/Result.h"
#include "core/volumes/VolumeTools.h"

#include <QString>

namespace vorn::volumes {

struct NetworkMount {
    QString mountPath;
    bool mountedNow = false; // false when the volume was already mounted
};

// Mounts the server volume named by the URL (smb:// or nfs://) unless a volume matching it is
// mounted already. As root: "mount -t cifs" (the password in the mount helper's environment,
// never on its command line; a guest login without a user name) or "mount -t nfs", on a new
// folder in the system's mount folder. As a user: the session mounts it ("gio mount", the
// password on standard input). afp:// URLs are kept for display but cannot be mounted here.
Result<NetworkMount> mountNetworkVolume(const QString& urlString, const QString& username,
                                        const QString& password,
                                        MountAuthority authority = currentMountAuthority());

} // namespace vorn::volumes
