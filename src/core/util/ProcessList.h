#pragma once

#include "core/util/Result.h"

#include <QList>
#include <QString>

#include <sys/types.h>

namespace vorn {

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parentPid = 0;
    uid_t realUid = 0;
    QString command; // the kernel's short command name
};

// Every process of the machine, read from /proc. A process that ends while it is read is
// skipped; failing to read /proc itself is an error, never an empty success.
Result<QList<ProcessInfo>> processList();

} // namespace vorn
