#pragma once

#include "engine/copier/ForkCopier.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

namespace vorn::test {

std::string native(const QString& path);
QByteArray readAll(const QString& path);
// Bytes that differ from file to file and from block to block.
QByteArray patternBytes(qsizetype size, char seed = 0);
// The names in a folder, sorted, without "." and "..".
QStringList folderNames(const QString& folder);
// Sets or clears FS_IMMUTABLE_FL / FS_APPEND_FL on a file or folder (root only).
void setFileFlags(const QString& path, int flags, bool on);
int fileFlags(const QString& path);

// The copier called the way its callers call it: into `folder` under `name`.
Result<std::string> copyInto(const QString& source, const QString& folder, const QString& name,
                             const copier::CopyOptions& options = {});

} // namespace vorn::test
