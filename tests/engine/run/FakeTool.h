#pragma once

#include "core/util/ToolRunner.h"
#include "support/TempDir.h"

#include <QFile>

namespace vorn::test {

// Points the tool runner's `tool` at a shell script in `folder` (ToolRunner::clearProgramPaths
// undoes it).
inline void useFakeTool(const TempDir& folder, const QString& tool, const QByteArray& script) {
    const QString path = folder.writeFile(tool, "#!/bin/sh\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ToolRunner::setProgramPath(tool, path);
}

} // namespace vorn::test
