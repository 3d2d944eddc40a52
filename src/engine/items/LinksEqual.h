#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn::engine {

// The whole text of the symbolic link at path, however long; none when the object is no
// symbolic link or can't be read.
std::optional<QByteArray> readLinkTarget(const QString& path);

// Whether both paths are symbolic links with the same text. Anything that is no symbolic link
// (an alias file, a file, nothing at all) never equals anything.
bool linksEqual(const QString& pathA, const QString& pathB);

} // namespace vorn::engine
