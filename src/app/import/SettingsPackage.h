#pragma once

#include "core/util/Result.h"

#include <QString>
#include <QVariantMap>

namespace vorn::app {

// The version of settings packages the import reads.
inline constexpr int kSettingsPackageVersion = 7;
// The system's own error code for a package that can't be read or has another version.
inline constexpr int kUnreadablePackageCode = 5902;

// The file of a package's options: "<package>/DATA.plist".
QString settingsPackageOptionsPath(const QString& packagePath);

// The options of a settings package (a folder "<name>.vrnd"): its "DATA.plist", a property list
// dictionary in the XML or binary form, as values (numbers, strings, data, lists and maps).
// Fails, with a description that names the file, when it is a link or no regular file, is larger
// than a package's options ever are, nests deeper than they do, is damaged or decodes to far more
// than its size, isn't a dictionary or its "Version" isn't 7.
Result<QVariantMap> readSettingsPackage(const QString& packagePath);

} // namespace vorn::app
