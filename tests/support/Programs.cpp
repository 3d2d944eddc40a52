/*
 * Finds this build's programs, runs them and writes executable scripts for tests. A run looks the
 * program up first, so a missing program and a runner error both reach the test as
 * std::runtime_error.
 */
#include "support/Programs.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vorn::test {

QString builtProgram(const QString& name) {
    const QString build = QStringLiteral(VORN_TEST_BUILD_DIR);
    // The order decides when both folders hold the name: libexec wins.
    for (const QString& folder : {QStringLiteral("/libexec/vorn/"), QStringLiteral("/bin/")}) {
        const QString candidate = build + folder + name;
        if (QFileInfo(candidate).isExecutable()) return candidate;
    }
    throw std::runtime_error("no built program named " + name.toStdString());
}

bool writeShellScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write("#!/bin/sh\n" + body);
    // Closing flushes the script and drops the write descriptor; Linux refuses to execute a file
    // still open for writing.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                               QFile::ReadOther | QFile::ExeOther);
}

ToolResult runBuiltProgram(const QString& name, const QStringList& arguments,
                           const ToolOptions& options) {
    auto result = ToolRunner::run(builtProgram(name), arguments, options);
    if (!result) throw std::runtime_error(result.error().toString().toStdString());
    return std::move(result).value();
}

} // namespace vorn::test
