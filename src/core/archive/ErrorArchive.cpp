/*
 * Converts an Error to keyed-archive bytes and back; each call makes its own archiver or
 * unarchiver, so calls share no state, and a failure to open or decode is returned to the caller.
 */
#include "core/archive/ErrorArchive.h"

#include "core/archive/KeyedArchiver.h"
#include "core/archive/KeyedUnarchiver.h"

namespace vorn::archive {

QByteArray archiveError(const Error& error) {
    KeyedArchiver archiver;
    const Uid root = archiver.encodeError(error);
    return archiver.finish(root);
}

Result<UnarchivedError> unarchiveError(const QByteArray& archive) {
    Result<KeyedUnarchiver> unarchiver = KeyedUnarchiver::open(archive);
    if (!unarchiver) return unarchiver.error();
    Result<UnarchivedError> error = unarchiver->decodeError(unarchiver->rootUid());
    return error;
}

} // namespace vorn::archive
