/*
 * Reads the folder names in the session's share mount and turns them into server URLs, display
 * names and volumes. parseShareName splits a name into its type and keys, and
 * serverURLForSessionShareName builds the URL from them; the other two public functions go through
 * that one, so all agree on which names are shares. An empty URL is the common sign for a name
 * that is not a share.
 */
#include "core/volumes/SessionShares.h"

#include "core/volumes/MountedVolumes.h"

#include <QDir>
#include <QHash>

#include <optional>

namespace vorn::volumes {

namespace {
struct ShareName {
    QString type;
    QHash<QString, QString> keys;
};

// "smb-share:server=nas,share=my%20data" gives the type "smb-share" and the keys server="nas" and
// share="my data". One pair without "=" or without a key rejects the whole name; an empty value is
// accepted, and of two equal keys the later one wins.
std::optional<ShareName> parseShareName(const QString& folderName) {
    const qsizetype colon = folderName.indexOf(u':');
    if (colon <= 0) return std::nullopt;
    ShareName name;
    name.type = folderName.left(colon);
    for (const QString& pair : folderName.mid(colon + 1).split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0) return std::nullopt;
        // Values are decoded only after the split, so an encoded comma or "=" inside a share name
        // can't be taken for a separator.
        name.keys.insert(pair.left(equals),
                         QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8()));
    }
    return name;
}

// The key for the server differs between share types; "server" wins when both are present.
QString hostOf(const ShareName& name) {
    return name.keys.value(QStringLiteral("server"), name.keys.value(QStringLiteral("host")));
}
} // namespace

QUrl serverURLForSessionShareName(const QString& folderName) {
    const auto name = parseShareName(folderName);
    if (!name) return {};
    const QString host = hostOf(*name);
    if (host.isEmpty()) return {};
    QUrl url;
    QString path;
    if (name->type == QLatin1String("smb-share")) {
        url.setScheme(QStringLiteral("smb"));
        path = u'/' + name->keys.value(QStringLiteral("share"));
    } else if (name->type == QLatin1String("afp-volume")) {
        url.setScheme(QStringLiteral("afp"));
        path = u'/' + name->keys.value(QStringLiteral("volume"));
    } else {
        url.setScheme(name->type);
        path = name->keys.value(QStringLiteral("prefix"));
        if (!path.isEmpty() && !path.startsWith(u'/')) path.prepend(u'/');
    }
    url.setHost(host);
    if (const QString port = name->keys.value(QStringLiteral("port")); !port.isEmpty())
        url.setPort(port.toInt());
    // A lone "/" is dropped, so a name without a share or volume key gives a URL of the server
    // alone.
    url.setPath(path == QLatin1String("/") ? QString() : path);
    // Callers test only for an empty URL, so an invalid one must not get out.
    return url.isValid() ? url : QUrl();
}

QString shareNameForSessionShareName(const QString& folderName) {
    const QUrl url = serverURLForSessionShareName(folderName);
    if (url.isEmpty()) return {};
    const QString last = url.path().section(u'/', -1, -1, QString::SectionSkipEmpty);
    // A URL without a path has no share to show, so the host stands in.
    return last.isEmpty() ? url.host() : last;
}

QList<MountedVolume> sessionShareVolumes(const QList<MountEntry>& table) {
    QList<MountedVolume> shares;
    for (const MountEntry& entry : visibleMounts(table)) {
        if (entry.fsType != QLatin1String(kSessionShareFsType)) continue;
        // Another user's share mount refuses even root; it then simply lists nothing.
        const QStringList folders =
            QDir(entry.mountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& folder : folders) {
            // The mount may hold folders that aren't named like a share; they are not volumes.
            if (serverURLForSessionShareName(folder).isEmpty()) continue;
            MountedVolume share;
            share.mountPath = entry.mountPoint + u'/' + folder;
            share.fsType = entry.fsType;
            // serverURLForVolume parses this name again when sessionShare is set, so it must stay
            // exactly as the folder is called. The deviceIdentifier stays empty, as no block
            // device is behind a share.
            share.source = folder;
            share.sessionShare = true;
            shares.append(share);
        }
    }
    return shares;
}

} // namespace vorn::volumes
