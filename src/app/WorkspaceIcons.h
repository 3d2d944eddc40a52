#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vorn::app {

// The icons the desktop shows for places, taken from the icon theme by kind: a volume's mount
// point gets a drive (or a server), a folder a folder, a file the icon of its type as the file
// name says. Nothing is read from the file itself, so a slow or vanished volume can't stall
// the caller; only the kind of the object at the path is asked.
QIcon workspaceIconForPath(const QString& path);
// The icon as an image of size by size pixels.
QPixmap workspaceImageForPath(const QString& path, int size = 32);

// A folder, whatever folder.
QIcon genericFolderIcon();
// A hard disk, whatever disk.
QIcon genericDiskIcon();

// The icon at exactly size by size pixels: a theme that lacks the size hands over its nearest,
// which is scaled; an icon that gives nothing at all gives the fallback.
QPixmap iconImage(const QIcon& icon, int size, const QIcon& fallback = {});

} // namespace vorn::app
