#include "core/util/PowerControl.h"

#include "core/util/ToolRunner.h"

namespace vorn {

Status requestSystemPower(PowerRequest request) {
    const QString verb =
        request == PowerRequest::Shutdown ? QStringLiteral("poweroff") : QStringLiteral("suspend");
    auto result = ToolRunner::run(QStringLiteral("systemctl"), {verb});
    if (!result) return result.error();
    if (!result->succeeded())
        return Error::vorn(result->exitCode, QStringLiteral("8F2A6C41-D7E3-4B95-A1C0-5E9B3D7F2C86"),
                           QStringLiteral("systemctl %1 failed: %2")
                               .arg(verb, QString::fromLocal8Bit(result->standardError).trimmed()));
    return {};
}

} // namespace vorn
