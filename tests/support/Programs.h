#pragma once

#include "core/util/ToolRunner.h"

#include <QString>
#include <QStringList>

namespace vorn::test {

// The path of a program built by this project: "vorn-engine", "vornd", "vorn-pro".
QString builtProgram(const QString& name);

// Runs a built program and waits for it; fails the calling test when it cannot start.
ToolResult runBuiltProgram(const QString& name, const QStringList& arguments,
                           const ToolOptions& options = {});

} // namespace vorn::test
