#pragma once

#include "core/util/Result.h"

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace vorn {

// Replaces the file at `path` as one step: the new contents go into a fresh file beside it,
// are flushed to the disk, and only then take the name (rename), so a reader or a crash sees
// the old file or the new one, never a part of either. A symbolic link at `path` is replaced,
// never followed. The new file gets `mode`; when `rootOwned`, also owner and group root (the
// caller must be root).
struct AtomicFileOptions {
    mode_t mode = 0644;
    bool rootOwned = false;
};

Status writeFileAtomically(const QString& path, QByteArrayView contents,
                           AtomicFileOptions options = {});

// The same with the contents of another file, read without following a link at `source`
// and only when it is a regular file.
Status copyFileAtomically(const QString& source, const QString& path,
                          AtomicFileOptions options = {});

} // namespace vorn
