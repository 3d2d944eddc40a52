/*
 * Turns mounted volumes into server URLs and finds the volume that a given URL stands for.
 * serverURLForVolume picks a parser by file system type, and falls back to a file URL of the mount
 * path when there is no parser or the source can't be read. findVolumeMatchingURL runs each volume
 * through it, skips those that come out as file URLs and compares the rest with serverURLMatches.
 * The parsers signal failure with an empty URL, which the fallback depends on.
 */
#include "core/volumes/ServerVolumes.h"

#include "core/volumes/SessionShares.h"

namespace vorn::volumes {

namespace {
QUrl cifsURL(const QString& source) {
    // "//server/share/sub"; Windows-style backslashes are accepted by the mount helper too.
    QString text = source;
    text.replace(u'\\', u'/');
    if (!text.startsWith(QLatin1String("//"))) return {};
    const QString rest = text.mid(2);
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(rest.section(u'/', 0, 0));
    const QString path = rest.section(u'/', 1);
    if (!path.isEmpty()) url.setPath(u'/' + path);
    return url;
}

QUrl nfsURL(const QString& source) {
    // "server:/export/path", or "[v6 address]:/export/path".
    QString host, path;
    if (source.startsWith(u'[')) {
        // The search is for "]:" because the address itself holds colons. In "[fe80::1]:/export"
        // it is found at 8, so the host is the 7 characters from 1, "fe80::1", and the path starts
        // at 10.
        const qsizetype close = source.indexOf(QLatin1String("]:"));
        if (close < 0) return {};
        host = source.mid(1, close - 1);
        path = source.mid(close + 2);
    } else {
        const qsizetype colon = source.indexOf(u':');
        if (colon <= 0) return {};
        host = source.left(colon);
        path = source.mid(colon + 1);
    }
    QUrl url;
    url.setScheme(QStringLiteral("nfs"));
    url.setHost(host);
    if (!path.isEmpty() && path != QLatin1String("/"))
        url.setPath(path.startsWith(u'/') ? path : u'/' + path);
    return url;
}

// The "@" is searched backwards from the first colon, so one inside the path doesn't count:
// "nas:a@b" has no user. "user@nas:docs" gives user "user", host "nas" and path "/~/docs".
QUrl sshfsURL(const QString& source) {
    // "[user@]host:[path]"; a relative path lies in the user's home folder on the server.
    const qsizetype at = source.lastIndexOf(u'@', source.indexOf(u':'));
    const QString hostAndPath = at < 0 ? source : source.mid(at + 1);
    // For a bracketed address this is the colon after "]". When "]:" is missing, -1 + 1 gives 0,
    // which the next check refuses like a missing host.
    const qsizetype colon = hostAndPath.startsWith(u'[')
                                ? hostAndPath.indexOf(QLatin1String("]:")) + 1
                                : hostAndPath.indexOf(u':');
    if (colon <= 0) return {};
    QString host = hostAndPath.left(colon);
    if (host.startsWith(u'[')) host = host.mid(1, host.size() - 2);
    QString path = hostAndPath.mid(colon + 1);
    QUrl url;
    url.setScheme(QStringLiteral("sftp"));
    if (at > 0) url.setUserName(source.left(at));
    url.setHost(host);
    if (!path.isEmpty() && path != QLatin1String("/"))
        url.setPath(path.startsWith(u'/') ? path : QStringLiteral("/~/") + path);
    return url;
}

// Decoded and without empty parts, so "/my%20data/" and "/my data" compare as equal.
QStringList pathSegments(const QUrl& url) {
    return url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
}
} // namespace

QUrl serverURLForVolume(const MountedVolume& volume) {
    QUrl url;
    if (volume.sessionShare)
        url = serverURLForSessionShareName(volume.source);
    else if (volume.fsType == QLatin1String("cifs") || volume.fsType == QLatin1String("smb3"))
        url = cifsURL(volume.source);
    else if (volume.fsType == QLatin1String("nfs") || volume.fsType == QLatin1String("nfs4"))
        url = nfsURL(volume.source);
    else if (volume.fsType == QLatin1String("fuse.sshfs"))
        url = sshfsURL(volume.source);
    // Callers tell server volumes from local ones with isLocalFile(), so every volume must leave
    // here with one kind of URL or the other.
    if (url.isEmpty() || !url.isValid()) url = QUrl::fromLocalFile(volume.mountPath);
    return url;
}

QString cleanupURL(const QString& urlString) {
    QString cleaned = urlString;
    cleaned.remove(QStringLiteral(";AUTH=No%20User%20Authent@"));
    return cleaned;
}

bool serverURLMatches(const QUrl& wanted, const QUrl& volumeURL) {
    if (wanted.scheme().compare(volumeURL.scheme(), Qt::CaseInsensitive) != 0) return false;
    if (wanted.host().compare(volumeURL.host(), Qt::CaseInsensitive) != 0) return false;
    const QStringList wantedPath = pathSegments(wanted);
    if (wantedPath.isEmpty()) return true;
    const QStringList volumePath = pathSegments(volumeURL);
    if (wanted.scheme().compare(QLatin1String("nfs"), Qt::CaseInsensitive) == 0)
        return wantedPath == volumePath;
    return !volumePath.isEmpty() &&
           wantedPath.first().compare(volumePath.first(), Qt::CaseInsensitive) == 0;
}

std::optional<MountedVolume> findVolumeMatchingURL(const QString& urlString,
                                                   const QList<MountedVolume>& volumes) {
    if (urlString.isEmpty()) return std::nullopt;
    const QUrl wanted(urlString, QUrl::StrictMode);
    // Plain text such as "Backup" has no scheme and ends here, as do file URLs, which name no
    // server.
    if (!wanted.isValid() || wanted.scheme().isEmpty() || wanted.isLocalFile()) return std::nullopt;
    for (const MountedVolume& volume : volumes) {
        const QUrl url = serverURLForVolume(volume);
        if (!url.isLocalFile() && serverURLMatches(wanted, url)) return volume;
    }
    return std::nullopt;
}

// Asks for the mounted volumes anew on each call, so a share mounted since the last call is
// considered.
std::optional<MountedVolume> findAlreadyMountedVolumeMatchingURLString(const QString& urlString) {
    return findVolumeMatchingURL(urlString, mountedVolumes());
}

} // namespace vorn::volumes
