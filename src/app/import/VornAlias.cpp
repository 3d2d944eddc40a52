/*
 * Finds a path in the tagged items of an alias record: recordedPath() parses the bytes, and path()
 * adds the check that something exists there.
 */
#include "app/import/VornAlias.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

namespace vorn::app {

namespace {

// Both bytes must lie inside the array; callers check that first. The casts stop a byte of 0x80 or
// more from being sign-extended.
int bigEndian16(const QByteArray& bytes, qsizetype at) {
    return (std::uint8_t(bytes[at]) << 8) | std::uint8_t(bytes[at + 1]);
}

} // namespace

std::optional<QString> VornAlias::recordedPath() const {
    if (record_.size() < kHeaderSize) return std::nullopt;
    // The record says how long it is; bytes past that are no part of it.
    const qsizetype size = std::min<qsizetype>(record_.size(), bigEndian16(record_, 4));
    // The declared length can also be too short, so it is checked against the header again.
    if (size < kHeaderSize || bigEndian16(record_, 6) != kVersion) return std::nullopt;
    std::optional<QString> path, mountPoint;
    qsizetype at = kHeaderSize;
    while (at + 4 <= size) {
        // Read as signed so that 0xFFFF becomes -1, the end tag.
        const int tag = std::int16_t(bigEndian16(record_, at));
        const int length = bigEndian16(record_, at + 2);
        if (tag == kEndTag) break;
        // An item that overruns the record voids it all, even a path already found. Otherwise a
        // length of 5 advances 4 + 5 + 1 = 10 bytes.
        if (at + 4 + length > size) return std::nullopt;
        const QString text = QString::fromUtf8(record_.constData() + at + 4, length);
        if (tag == kPosixPathTag) path = text;
        if (tag == kMountPointTag) mountPoint = text;
        // Items are padded to an even length.
        at += 4 + length + (length & 1);
    }
    if (!path || !path->startsWith(QLatin1Char('/'))) return std::nullopt;
    // "/Volumes/Disk" and "/Docs" join to "/Volumes/Disk/Docs"; a mount point of "/" adds nothing.
    if (mountPoint && mountPoint->startsWith(QLatin1Char('/')) && *mountPoint != QLatin1String("/"))
        return QDir::cleanPath(*mountPoint + *path);
    return QDir::cleanPath(*path);
}

std::optional<QString> VornAlias::path() const {
    std::optional<QString> recorded = recordedPath();
    if (!recorded || !QFileInfo::exists(*recorded)) return std::nullopt;
    return recorded;
}

} // namespace vorn::app
