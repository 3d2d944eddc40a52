#pragma once

#include <QString>

namespace vorn::volumes {

// A volume whose file system has no UUID of its own (a network share, a FUSE volume, a file
// system made without one) carries a made-up UUID in this attribute on its top folder.
inline constexpr const char* kFakeVolumeUUIDAttribute = "user.org.vorn.fakeVolumeUUID";

enum class SubstituteCreation { IfAbsent, Never };

// The substitute UUID stored on a volume's top folder (never following a final link). With
// IfAbsent a new one is stored first when there is none and the file system takes attributes.
// Empty when there is none and none could be stored. Callers make sure the path is a volume's
// top folder: an ordinary folder must never get the attribute.
QString substituteVolumeUUID(const QString& volumeTopFolder, SubstituteCreation creation);

} // namespace vorn::volumes
