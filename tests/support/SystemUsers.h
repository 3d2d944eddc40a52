#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

namespace vorn::test {

// The ordinary account that tests running as root act as ("nobody").
inline constexpr uid_t kNobody = 65534;

// A path as the system calls take it.
inline QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace vorn::test
