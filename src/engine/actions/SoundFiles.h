#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn::engine {

// The folders searched for a sound, in order: the freedesktop sound theme first, then every
// other theme under the system's sounds folder (each folder tree in name order).
QStringList soundFolders(const QString& soundsRoot);
// <system root>/usr/share/sounds.
QString systemSoundsRoot();

// The first file, folder by folder and by name within a folder, whose name without its last
// extension equals the sound's name exactly; none for an empty name or no match.
std::optional<QString> findSoundFile(const QString& soundName, const QStringList& folders);

} // namespace vorn::engine
