#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace vorn {

// Replaces the file at `path` with `contents`: written under a temporary name in the same
// folder with its final mode, flushed, then renamed over the old file, so that a reader (or a
// restart after a crash) finds the old or the new contents, never a part of them.
Status replaceFileContents(const QString& path, QByteArrayView contents, mode_t mode = 0644);

// The whole contents of a small file. A missing file fails with ENOENT.
Result<QByteArray> readWholeFile(const QString& path);

} // namespace vorn
