#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorn::volumes {

// One line of /proc/self/mountinfo.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    QString root;       // the folder of the file system that is mounted ("/" for all of it)
    QString mountPoint; // canonical path where it is mounted
    QString mountOptions;
    QString fsType;
    QString source;
    QString superOptions;

    // A mount of a whole file system rather than a bind mount of a folder inside one.
    // Subvolume mounts of btrfs name their subvolume as root and still count as whole.
    bool mountsWholeFileSystem() const;
};

// Parses mountinfo text; malformed lines are skipped.
QList<MountEntry> parseMountInfo(const QByteArray& text);

// The mount table of this process in the kernel's order; empty (and logged) when it can't be read.
QList<MountEntry> readMountTable();

// The entries that are not hidden under a later mount on the same mount point, in the
// kernel's order.
QList<MountEntry> visibleMounts(const QList<MountEntry>& table);

} // namespace vorn::volumes
