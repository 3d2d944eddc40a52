/*
 * Answers a location well's questions by chaining lookups: user to auth file, and path to mount
 * path to volume to server URL.
 */
#include "app/base/SystemLocationChecks.h"

#include "app/base/LoginName.h"
#include "core/auth/AuthFile.h"
#include "core/util/ServerURL.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/ServerVolumes.h"

namespace vorn::app {

bool SystemLocationChecks::mayRunAsRoot() const {
    const QString user = loginName();
    // Without a login name the auth file isn't asked about a user, and only the check for all
    // users can still allow it.
    return (!user.isEmpty() && auth::userHasAuth(user)) || auth::allUsersHaveAuth();
}

std::optional<widgets::LocationChecks::NetworkVolume>
SystemLocationChecks::networkVolumeFor(const QString& localPath) const {
    const QString mountPath = volumes::mountPathForPath(localPath);
    const std::optional<volumes::MountedVolume> volume = volumes::volumeAtMountPath(mountPath);
    if (!volume) return std::nullopt;
    const QUrl server = volumes::serverURLForVolume(*volume);
    // A volume with no server URL, or with a file URL, counts as local.
    if (server.isEmpty() || server.isLocalFile()) return std::nullopt;
    return NetworkVolume{server, volume->mountPath};
}

QUrl SystemLocationChecks::serverLocationURL(const QString& scheme, const QString& user,
                                             const QString& password, const QString& host,
                                             const QString& path) const {
    // Strict parsing makes a malformed string an invalid URL, where the default mode would try to
    // repair it.
    return QUrl(properlyFormattedURL(scheme, user, password, host, path), QUrl::StrictMode);
}

} // namespace vorn::app
