#pragma once

#include "core/util/Result.h"
#include "core/util/ToolRunner.h"

#include <QString>
#include <QStringList>

namespace vorn::volumes {

// Who mounts: root uses the kernel's tools (mount, umount, losetup, cryptsetup, eject); a user
// asks the desktop session's volume service through gio.
enum class MountAuthority { Root, Session };
MountAuthority currentMountAuthority();

// Runs an outside tool and judges its exit status: a failure becomes an error of the system's
// own domain at errorLoc, carrying the tool, its status and what it printed on stderr.
// Arguments never carry secrets; a password goes in through options.standardInput.
Result<ToolResult> runVolumeTool(const QString& tool, const QStringList& arguments,
                                 const QString& errorLoc, const ToolOptions& options = {});

// A fresh, empty folder in the system's mount folder to mount a volume on, named after the
// volume ("Backup", then "Backup 1", "Backup 2"... when taken).
Result<QString> makeMountPointFolder(const QString& preferredName);
// Mounts as root: makes a mount-point folder named after the volume and runs "mount" with the
// arguments followed by that folder. When the mount fails, or the tool claims success with
// nothing mounted there, the folder goes again and the error says why.
Result<QString> mountOnNewFolder(const QString& preferredName, const QStringList& arguments,
                                 const QString& errorLoc, const ToolOptions& options = {});
// Removes a mount-point folder that makeMountPointFolder made, once it is empty again; folders
// elsewhere are never touched.
void removeMountPointFolder(const QString& path);

} // namespace vorn::volumes
