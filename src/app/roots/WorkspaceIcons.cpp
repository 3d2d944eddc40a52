/*
 * Turns a path into an icon in two steps: one asks the file system and records what it finds in a
 * PlaceKind, the other picks an icon from that record alone. Only the first step can be held up by
 * a volume, so the two can run at different times or on different threads. Icons come from the
 * desktop theme first, and an image from the program's resources stands in when the theme has
 * none.
 */
#include "app/roots/WorkspaceIcons.h"

#include "core/volumes/MountedVolumes.h"
#include "core/volumes/ServerVolumes.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace vorn::app {

namespace {
// May return a null icon when the theme has neither name; callers test for that before they turn
// to a built-in image.
QIcon themed(const char* name, const char* fallbackName = nullptr) {
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull() || !fallbackName) return icon;
    return QIcon::fromTheme(QString::fromLatin1(fallbackName));
}

// The server test comes first, so a server volume counts as one wherever it is mounted, even at
// "/".
PlaceKind::Kind volumeKind(const volumes::MountedVolume& volume) {
    if (!volumes::serverURLForVolume(volume).isLocalFile()) return PlaceKind::ServerVolume;
    if (volume.mountPath == QLatin1String("/")) return PlaceKind::SystemDisk;
    // Anything mounted outside the system's own folders came from a disk plugged in or attached.
    return PlaceKind::RemovableVolume;
}
} // namespace

QIcon genericFolderIcon() {
    const QIcon icon = themed("folder");
    return icon.isNull() ? QIcon(QStringLiteral(":/images/folder.svg")) : icon;
}

QIcon genericDiskIcon() {
    const QIcon icon = themed("drive-harddisk");
    return icon.isNull() ? QIcon(QStringLiteral(":/images/dot.svg")) : icon;
}

PlaceKind lookAtPlace(const QString& path) {
    PlaceKind place;
    struct stat st;
    // lstat doesn't follow links, so a dangling link exists; isDir below does follow them, so a
    // link to a folder becomes a Folder. A missing path stays a File, and its name still chooses
    // an icon.
    place.exists = !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    const QFileInfo info(path);
    place.fileName = info.fileName();
    if (!info.isDir()) return place;
    place.kind = PlaceKind::Folder;
    if (volumes::isMountPoint(path))
        if (const auto volume = volumes::volumeAtMountPath(path)) place.kind = volumeKind(*volume);
    return place;
}

QIcon iconForPlace(const PlaceKind& place) {
    switch (place.kind) {
    case PlaceKind::ServerVolume: {
        const QIcon icon = themed("folder-remote", "network-server");
        if (!icon.isNull()) return icon;
        break;
    }
    case PlaceKind::SystemDisk:
        return genericDiskIcon();
    case PlaceKind::RemovableVolume: {
        const QIcon icon = themed("drive-removable-media", "drive-harddisk");
        if (!icon.isNull()) return icon;
        break;
    }
    case PlaceKind::Folder:
        break;
    case PlaceKind::File: {
        static const QMimeDatabase mimeTypes;
        // MatchExtension goes by the name alone, so the file isn't opened and needn't exist.
        const QMimeType type =
            mimeTypes.mimeTypeForFile(place.fileName, QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = themed("text-x-generic", "unknown");
        return icon.isNull() ? QIcon(QStringLiteral(":/images/document.svg")) : icon;
    }
    }
    return genericFolderIcon();
}

QIcon workspaceIconForPath(const QString& path) {
    return iconForPlace(lookAtPlace(path));
}

QPixmap workspaceImageForPath(const QString& path, int size) {
    return placeImage(lookAtPlace(path), size);
}

QPixmap placeImage(const PlaceKind& place, int size) {
    return iconImage(iconForPlace(place), size, QIcon(QStringLiteral(":/images/document.svg")));
}

QPixmap iconImage(const QIcon& icon, int size, const QIcon& fallback) {
    const QSize wanted(size, size);
    QPixmap pixmap = icon.pixmap(wanted);
    if (pixmap.isNull() && !fallback.isNull()) pixmap = fallback.pixmap(wanted);
    // Sizes are compared in device-independent pixels, while scaled() counts device pixels, hence
    // the factor. For size 32 at ratio 2, a pixmap 22 units wide is scaled to 64 by 64 device
    // pixels, and one already 32 units wide is kept.
    if (!pixmap.isNull() && pixmap.deviceIndependentSize().toSize() != wanted)
        pixmap = pixmap.scaled(wanted * pixmap.devicePixelRatio(), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    return pixmap;
}

} // namespace vorn::app
