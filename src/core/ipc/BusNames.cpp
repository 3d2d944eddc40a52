#include "core/ipc/BusNames.h"

#include <QRandomGenerator>

namespace vorn::ipc {

QString engineServiceName(pid_t pid) {
    // A part of a bus name may not begin with a digit, so the number carries a word before it.
    return kEngineServiceNamePrefix + QString::number(pid);
}

QString uniqueEngineServiceName(pid_t pid) {
    return engineServiceName(pid) + kEngineServiceNameSuffixMark +
           QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                    QLatin1Char('0'));
}

} // namespace vorn::ipc
