#include "support/Programs.h"

#include <QFileInfo>

#include <stdexcept>

namespace vorn::test {

QString builtProgram(const QString& name) {
    const QString build = QStringLiteral(VORN_TEST_BUILD_DIR);
    for (const QString& folder : {QStringLiteral("/libexec/vorn/"), QStringLiteral("/bin/")}) {
        const QString candidate = build + folder + name;
        if (QFileInfo(candidate).isExecutable()) return candidate;
    }
    throw std::runtime_error("no built program named " + name.toStdString());
}

ToolResult runBuiltProgram(const QString& name, const QStringList& arguments,
                           const ToolOptions& options) {
    auto result = ToolRunner::run(builtProgram(name), arguments, options);
    if (!result) throw std::runtime_error(result.error().toString().toStdString());
    return std::move(result).value();
}

} // namespace vorn::test
