#pragma once

#include "core/util/ToolRunner.h"

#include <QString>
#include <QStringList>

namespace vorn::test {

// The path of a program built by this project: "vorn-engine", "vornd", "vorn-pro".
QString builtProgram(const QString& name);

// Writes an executable shell script (the "#!/bin/sh" line and the body) that every user may run:
// a stand-in for an outside tool or program. False when it can't be written.
bool writeShellScript(const QString& path, const QByteArray& body);

// Runs a built program and waits for it; fails the calling test when it cannot start.
ToolResult runBuiltProgram(const QString& name, const QStringList& arguments,
                           const ToolOptions& options = {});

} // namespace vorn::test
