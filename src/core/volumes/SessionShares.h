#pragma once

#include "core/volumes/MountTable.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace vorn::volumes {

struct MountedVolume;

// The desktop session mounts server shares for its user inside one FUSE mount, one folder per
// share, named like "smb-share:server=nas,share=data" or "nfs:host=nas,prefix=%2Fexport".
inline constexpr const char* kSessionShareFsType = "fuse.gvfsd-fuse";

// The server URL that a share folder's name stands for; empty when the name is not one.
QUrl serverURLForSessionShareName(const QString& folderName);

// The share name a folder stands for ("data"), for display.
QString shareNameForSessionShareName(const QString& folderName);

// Every share folder readable in the session share mounts of the table.
QList<MountedVolume> sessionShareVolumes(const QList<MountEntry>& table);

} // namespace vorn::volumes
