#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn::sounds {

// The sounds the system plays are the files of the freedesktop sound theme and of the other
// themes under the system's sounds folder. The engine plays them by name and the editor offers
// the same names, so both look them up here.

// The folders searched for a sound, in order: the freedesktop sound theme first, then every
// other theme under the system's sounds folder (each folder tree in name order).
QStringList soundFolders(const QString& soundsRoot);
// <system root>/usr/share/sounds.
QString systemSoundsRoot();

// The first file, folder by folder and by name within a folder, whose name without its last
// extension equals the sound's name exactly; none for an empty name or no match.
std::optional<QString> findSoundFile(const QString& soundName, const QStringList& folders);

// The name, without its last extension, of every file in the folders whose name doesn't begin
// with "." (links to files count), sorted without regard to case. A name found in two folders is
// listed twice; a folder that can't be read adds nothing.
QStringList soundNames(const QStringList& folders);

} // namespace vorn::sounds
