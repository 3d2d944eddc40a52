#pragma once

#include "core/volumes/MountedVolumes.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vorn::volumes {

// The URL a mounted volume was mounted from: "smb://server/share" for a CIFS mount,
// "nfs://server/export/path" for NFS, "sftp://user@server/path" for sshfs, the share's URL for a session share, and a file URL of
// the mount path for a local volume. A "#" in it is always escaped.
QUrl serverURLForVolume(const MountedVolume& volume);

// The text without the guest-login marker ";AUTH=No%20User%20Authent@" that a share mounted
// as guest carries in its URL.
QString cleanupURL(const QString& urlString);

// Whether a mounted volume's URL is the server volume that a root names: same scheme and
// host, ignoring case; a wanted share (the first path component) must be the volume's, also
// ignoring case; a URL without one matches any volume of that server. NFS exports are whole
// paths, so for nfs the whole path must be the same.
bool serverURLMatches(const QUrl& wanted, const QUrl& volumeURL);

// The first volume (in the given order) whose server URL matches the text; nullopt for a text
// that is no URL.
std::optional<MountedVolume> findVolumeMatchingURL(const QString& urlString,
                                                   const QList<MountedVolume>& volumes);
std::optional<MountedVolume> findAlreadyMountedVolumeMatchingURLString(const QString& urlString);

} // namespace vorn::volumes
