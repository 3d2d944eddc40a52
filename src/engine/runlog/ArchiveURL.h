#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vorn::engine {

// The run record's `archiveURL` of the run's archive folder: "file://", then the folder's
// absolute path with every byte other than letters, digits, "-", ".", "_", "~" and "/"
// written as "%XX" (upper-case hexadecimal), ending in "/". The path's bytes are kept as they
// are, so a folder whose name is not valid UTF-8 is named exactly.
QString archiveURLForFolder(QByteArrayView absolutePath);

// The folder's path bytes, without the final "/" (except for "/" itself); none for a URL that
// isn't a file URL of an absolute local path, or whose path holds a NUL.
std::optional<QByteArray> folderOfArchiveURL(const QString& url);

} // namespace vorn::engine
