/*
 * Works out which mode a copy gets from its source's mode and from the owners and groups of both,
 * and detects and words the case where set-id bits were left off.
 */
#include "core/fs/SetIdBits.h"

#include <cerrno>
#include <sys/stat.h>

namespace vorn::fs {

namespace {
constexpr uint32_t kSetIdBits = S_ISUID | S_ISGID;
} // namespace

uint32_t modeForCopyOwners(uint32_t mode, uint32_t sourceUid, uint32_t sourceGid, uint32_t uid,
                           uint32_t gid) {
    if (S_ISDIR(mode)) return mode;
    const bool ownerLost = (mode & S_ISUID) && uid != sourceUid;
    const bool groupLost = (mode & S_ISGID) && gid != sourceGid;
    // Losing one bit clears both: a 06755 source copied with the same uid but another gid gets
    // 0755.
    return ownerLost || groupLost ? mode & ~kSetIdBits : mode;
}

bool setIdBitsDropped(uint32_t sourceMode, uint32_t copyMode) {
    // Counts just the bits the source had and the copy lacks: 04755 against 0755 leaves 04000, so
    // true; 0755 against 04755 leaves nothing.
    return !S_ISDIR(sourceMode) && (sourceMode & kSetIdBits & ~copyMode) != 0;
}

Error setIdBitsDroppedWarning(const QString& copyPath) {
    return Error::posix(EPERM, QStringLiteral("5C1E8A37-9D24-4B06-A3F5-72E0B9D4C618"),
                        QStringLiteral("The copy %1 has another owner or group than its source: "
                                       "it was made without the set-user-ID and set-group-ID "
                                       "bits")
                            .arg(copyPath))
        .with(QStringLiteral("path"), copyPath);
}

} // namespace vorn::fs
