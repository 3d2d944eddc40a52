#pragma once

#include "core/fs/XattrIO.h"
#include "core/util/Result.h"

#include <QString>

namespace vorn::fs {

// The Finder comment of an object: the desktop's comment attribute "user.xdg.comment" (UTF-8),
// read without following a final symbolic link. An object without one, or on a file system
// without attributes, has the empty comment.
Result<QString> finderComment(FsObject object);
Result<QString> finderCommentAtPath(const QString& path);

} // namespace vorn::fs
