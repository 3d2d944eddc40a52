/*
 * Builds the error value that decoding code returns when an archive can't be read back.
 */
#include "core/archive/ArchiveError.h"

namespace vorn::archive {

Error corruptArchive(const char* errorLoc, const QString& what) {
    return Error::vorn(kCorruptArchiveCode, QString::fromLatin1(errorLoc),
                       QStringLiteral("Damaged archive: ") + what);
}

} // namespace vorn::archive
