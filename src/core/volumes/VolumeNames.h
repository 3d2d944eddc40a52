#pragma once

#include <QString>

namespace vorn::volumes {

// The name of the volume that holds the path: its file-system label, else a server volume's
// share name, else the last component of its mount path ("/" for an unlabelled root volume).
// When the volume can't be found (the path does not exist), a path inside the system's own
// mount folder answers the folder it lies in there, and any other path answers itself.
QString volumeNameForMountPath(const QString& path);

} // namespace vorn::volumes
