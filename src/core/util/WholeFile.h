#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QString>

namespace vorn {

// The whole contents of a small file, read without following a link at `path`. A missing
// file fails with ENOENT.
Result<QByteArray> readWholeFile(const QString& path);

} // namespace vorn
