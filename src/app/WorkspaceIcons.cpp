/*
 * Picks an icon for a path from the desktop theme, falling back to bundled images when the theme
 * has none. Directories get a volume icon if they are mount points and the folder icon otherwise;
 * anything else goes by its file name. iconImage then renders an icon at an exact square size.
 */
#include "app/WorkspaceIcons.h"

#include "core/volumes/MountedVolumes.h"
#include "core/volumes/ServerVolumes.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace vorn::app {

namespace {
QIcon themed(const char* name, const char* fallbackName = nullptr) {
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull() || !fallbackName) return icon;
    return QIcon::fromTheme(QString::fromLatin1(fallbackName));
}

// The remote test comes first, so a network volume never gets a disk icon. The result may be null
// when the theme lacks both names; the caller then uses the folder icon.
QIcon volumeIcon(const volumes::MountedVolume& volume) {
    if (!volumes::serverURLForVolume(volume).isLocalFile())
        return themed("folder-remote", "network-server");
    if (volume.mountPath == QLatin1String("/")) return genericDiskIcon();
    // Anything mounted outside the system's own folders came from a disk plugged in or attached.
    return themed("drive-removable-media", "drive-harddisk");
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

QIcon workspaceIconForPath(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        if (volumes::isMountPoint(path))
            if (const auto volume = volumes::volumeAtMountPath(path)) {
                const QIcon icon = volumeIcon(*volume);
                if (!icon.isNull()) return icon;
            }
        return genericFolderIcon();
    }
    static const QMimeDatabase mimeTypes;
    // Matching by extension alone never opens the file, so a missing or unreadable one still gets
    // an icon.
    const QMimeType type =
        mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = themed("text-x-generic", "unknown");
    return icon.isNull() ? QIcon(QStringLiteral(":/images/document.svg")) : icon;
}

QPixmap workspaceImageForPath(const QString& path, int size) {
    return iconImage(workspaceIconForPath(path), size,
                     QIcon(QStringLiteral(":/images/document.svg")));
}

QPixmap iconImage(const QIcon& icon, int size, const QIcon& fallback) {
    const QSize wanted(size, size);
    QPixmap pixmap = icon.pixmap(wanted);
    if (pixmap.isNull() && !fallback.isNull()) pixmap = fallback.pixmap(wanted);
    // An icon may yield a pixmap smaller than asked for. With size 32 and a pixel ratio of 2, a 16
    // by 16 logical image is scaled to 64 by 64 device pixels; one that isn't square is stretched.
    if (!pixmap.isNull() && pixmap.deviceIndependentSize().toSize() != wanted)
        pixmap = pixmap.scaled(wanted * pixmap.devicePixelRatio(), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    return pixmap;
}

} // namespace vorn::app
