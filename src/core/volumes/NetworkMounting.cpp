/*
 * Mounts a server share named by a URL and answers the local folder where it can be reached.
 * mountNetworkVolume checks the URL, settles on SMB or NFS and looks for a volume that is mounted
 * already; only when none matches does it pass a URL without login data to one of two helpers.
 * mountAsRoot builds the options and source for "mount" on a new folder, while mountInSession asks
 * gio to mount and then asks it again for the local path. Errors from either helper pass to the
 * caller unchanged.
 */
#include "core/volumes/NetworkMounting.h"

#include "core/volumes/MountedVolumes.h"
#include "core/volumes/ServerVolumes.h"
#include "core/volumes/VolumeErrors.h"

#include <QProcessEnvironment>
#include <QUrl>

namespace vorn::volumes {

namespace {
enum class Protocol { Smb, Nfs };

// Control characters such as a newline are refused for every text, on top of the characters listed
// in forbidden. An empty text passes.
bool hasUnsafeCharacters(const QString& text, const QString& forbidden) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || forbidden.contains(c)) return true;
    return false;
}

Error invalid(const QString& errorLoc, const QString& description) {
    return Error::vorn(kInvalidArgument, errorLoc, description);
}

// Expects the URL already stripped of its user and password, since the login travels through
// username and password alone. The answer is the new folder that mountOnNewFolder made.
Result<QString> mountAsRoot(Protocol protocol, const QUrl& url, const QString& username,
                            const QString& password) {
    const QString host = url.host(QUrl::FullyDecoded);
    // Empty parts are dropped, so "/data//sub/" gives "data" and "sub", and an address without a
    // path gives an empty list.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    // The user name goes into the mount helper's option list, where "," starts a new option.
    if (hasUnsafeCharacters(username, QStringLiteral(",")))
        return invalid(QStringLiteral("8F402C4B-0DA8-4B0A-8992-2BB35C943657"),
                       QStringLiteral("The user name holds characters a mount can't take"));

    QString source;
    // Whoever runs the server decides what its files look like, so set-user-ID bits and device
    // nodes on the volume must have no effect here.
    QStringList options = {QStringLiteral("nosuid"), QStringLiteral("nodev")};
    ToolOptions toolOptions;
    if (protocol == Protocol::Smb) {
        source = QStringLiteral("//") + host + u'/' + segments.join(u'/');
        if (username.isEmpty()) {
            // Without a user name the password is not used at all.
            options.append(QStringLiteral("guest"));
        } else {
            options.append(QStringLiteral("username=") + username);
            // The helper reads PASSWD; a command line would show the password to every user.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The variable is added to a copy of our own environment, so the tool still finds PATH
            // and the rest.
            environment.insert(QStringLiteral("PASSWD"), password);
            toolOptions.environment = environment;
        }
    } else {
        const QString exported = u'/' + segments.join(u'/');
        // An IPv6 address needs brackets, or its own colons would run into the one before the
        // export: host "fe80::1" with path "/export" becomes "[fe80::1]:/export". Without a path
        // the source is the server's root, "nas:/".
        source = (host.contains(u':') ? u'[' + host + u']' : host) + u':' + exported;
    }
    // port() is -1 when the URL names none; the option is then left out and the protocol's default
    // port applies.
    if (url.port() > 0) options.append(QStringLiteral("port=%1").arg(url.port()));

    const QString type = protocol == Protocol::Smb ? QStringLiteral("cifs") : QStringLiteral("nfs");
    return mountOnNewFolder(
        segments.isEmpty() ? host : segments.last(),
        {QStringLiteral("-t"), type, QStringLiteral("-o"), options.join(u','), source},
        QStringLiteral("5125D9E7-3193-4032-9AE9-14A4867EA954"), toolOptions);
}

// Takes the URL by value because the user name is written into it. For NFS, username and password
// are ignored.
Result<QString> mountInSession(Protocol protocol, QUrl url, const QString& username,
                               const QString& password) {
    QStringList arguments = {QStringLiteral("mount")};
    ToolOptions options;
    if (protocol == Protocol::Smb && username.isEmpty()) {
        arguments.append(QStringLiteral("--anonymous"));
    } else if (protocol == Protocol::Smb) {
        url.setUserName(username);
        // With the user named in the URL the session asks only for the password, one line.
        options.standardInput = password.toUtf8() + '\n';
    }
    // The same encoded text goes to "gio mount" and "gio info", so both calls speak of the same
    // location.
    const QString location = url.toString(QUrl::FullyEncoded);
    arguments.append(location);
    auto mounted = runVolumeTool(QStringLiteral("gio"), arguments,
                                 QStringLiteral("6E8180F0-FEBA-4ECD-9264-899B74D82255"), options);
    if (!mounted) return mounted.error();

    auto info = runVolumeTool(QStringLiteral("gio"), {QStringLiteral("info"), location},
                              QStringLiteral("0EC6DAA8-3F04-4C3C-84A3-5880836D99BE"));
    if (!info) return info.error();
    // The mount command's own output isn't used for the path; it is read from the "local path: "
    // line of the info output. That prefix is 12 characters long, hence mid(12).
    for (const QByteArray& line : info->standardOutput.split('\n'))
        if (line.startsWith("local path: ")) return QString::fromUtf8(line.mid(12)).trimmed();
    return Error::vorn(
        kNotAMountPoint, QStringLiteral("AD8BB0A9-D93B-474F-9F38-A363B4FBE97A"),
        QStringLiteral("The session mounted %1 but gave no local path").arg(location));
}
} // namespace

Result<NetworkMount> mountNetworkVolume(const QString& urlString, const QString& username,
                                        const QString& password, MountAuthority authority) {
    // Strict parsing rejects malformed text instead of repairing it, so what is mounted is what
    // was written. The guest marker has to go before parsing.
    const QUrl url(cleanupURL(urlString), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return invalid(QStringLiteral("84E9B181-0BCB-4F7D-A497-D5F5849590A5"),
                       QStringLiteral("\"%1\" is not a server URL").arg(urlString));
    Protocol protocol;
    if (scheme == QLatin1String("smb") || scheme == QLatin1String("cifs"))
        protocol = Protocol::Smb;
    else if (scheme == QLatin1String("nfs"))
        protocol = Protocol::Nfs;
    else
        return Error::vorn(kUnsupportedURL, QStringLiteral("957B6C06-F128-46BB-91A8-64DBC71948A5"),
                           QStringLiteral("%1 volumes can't be mounted on this system")
                               .arg(scheme.isEmpty() ? urlString : scheme));

    // A server without a share is something to browse, not a volume.
    if (protocol == Protocol::Smb && url.path().split(u'/', Qt::SkipEmptyParts).isEmpty())
        return invalid(QStringLiteral("D8FDE69E-1913-4136-AD3D-59A8537F82AD"),
                       QStringLiteral("%1 names no share").arg(urlString));

    // Volume URLs built for CIFS mounts and session shares use the scheme "smb", so "cifs" is
    // rewritten before the search; otherwise a mounted share would not be found. Clearing the user
    // info also keeps a password written in the URL off the tools' command lines.
    QUrl bare = url;
    bare.setUserInfo({});
    bare.setScheme(protocol == Protocol::Smb ? QStringLiteral("smb") : QStringLiteral("nfs"));
    if (const auto mounted =
            findAlreadyMountedVolumeMatchingURLString(bare.toString(QUrl::FullyEncoded)))
        return NetworkMount{mounted->mountPath, false};

    // A user named in the URL stands in when the root has none of its own.
    const QString user = username.isEmpty() ? url.userName(QUrl::FullyDecoded) : username;
    auto path = authority == MountAuthority::Root ? mountAsRoot(protocol, bare, user, password)
                                                  : mountInSession(protocol, bare, user, password);
    if (!path) return path.error();
    return NetworkMount{*path, true};
}

} // namespace vorn::volumes
