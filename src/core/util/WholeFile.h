#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vorn {

// The whole contents of a small file, read without following a link at `path`. A missing
// file fails with ENOENT.
Result<QByteArray> readWholeFile(const QString& path);

// The whole contents of a regular file of at most maxSize bytes, for a file someone else may have
// put there: `path` is looked at through a descriptor that opens nothing and follows no link, so a
// link (ELOOP), a device, a FIFO or a socket (EINVAL) is refused before it is opened, and a file
// larger than maxSize (EFBIG) is refused without being read past maxSize. Each failure names the
// path.
Result<QByteArray> readRegularFile(const QString& path, std::uint64_t maxSize);

} // namespace vorn
