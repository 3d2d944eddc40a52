#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vorn::app {

// What a place's icon shows, as the file system tells it. Reading it asks the file system only
// the kind of the object at the path, never its contents, but a volume that stopped answering
// still holds the asking thread: rows and wells ask through PlaceLooks instead.
struct PlaceKind {
    enum Kind { File, Folder, SystemDisk, RemovableVolume, ServerVolume };
    Kind kind = File;
    // Something, a dangling link too, is at the path.
    bool exists = false;
    // The name the icon of a file's type goes by.
    QString fileName;

    bool operator==(const PlaceKind&) const = default;
};
// Safe on any thread.
PlaceKind lookAtPlace(const QString& path);
QIcon iconForPlace(const PlaceKind& place);

// The icons the desktop shows for places, taken from the icon theme by kind: a volume's mount
// point gets a drive (or a server), a folder a folder, a file the icon of its type as the file
// name says.
QIcon workspaceIconForPath(const QString& path);
// The icon as an image of size by size pixels.
QPixmap workspaceImageForPath(const QString& path, int size = 32);
QPixmap placeImage(const PlaceKind& place, int size = 32);

// A folder, whatever folder.
QIcon genericFolderIcon();
// A hard disk, whatever disk.
QIcon genericDiskIcon();

// The icon at exactly size by size pixels: a theme that lacks the size hands over its nearest,
// which is scaled; an icon that gives nothing at all gives the fallback.
QPixmap iconImage(const QIcon& icon, int size, const QIcon& fallback = {});

} // namespace vorn::app
