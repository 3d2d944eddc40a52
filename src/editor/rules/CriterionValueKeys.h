#pragma once

#include <QString>

namespace vorn::editor::criterionValues {

// The keys of a row's value cache: what each attribute was last given or read from a file.
inline const QString kName = QStringLiteral("name");
inline const QString kPath = QStringLiteral("path");
inline const QString kExtension = QStringLiteral("extension");
inline const QString kSpecificFile = QStringLiteral("specific file");
inline const QString kModified = QStringLiteral("modified");
inline const QString kCreated = QStringLiteral("created");
inline const QString kKind = QStringLiteral("kind");
inline const QString kLabel = QStringLiteral("label");
inline const QString kSize = QStringLiteral("size");
inline const QString kType = QStringLiteral("type");
inline const QString kCreator = QStringLiteral("creator");
inline const QString kVisibility = QStringLiteral("visibility");
inline const QString kComments = QStringLiteral("comments");
inline const QString kXattrName = QStringLiteral("xattrAttribute");
inline const QString kXattrValue = QStringLiteral("xattrValue");

} // namespace vorn::editor::criterionValues
