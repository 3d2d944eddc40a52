#pragma once

#include <QString>

namespace vorn::volumes {

// The command name of a process that keeps the volume at mountPath busy (a file open on it,
// its working folder or executable there); empty when none is found. Named to the user when
// an unmount is refused.
QString processUsingVolume(const QString& mountPath);

} // namespace vorn::volumes
