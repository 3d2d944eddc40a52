/*
 * Reads one length-prefixed property list from the details file and returns it as a map. The file
 * is opened by the first call that needs it, and later calls share the descriptor. Each call then
 * checks the file's type and size, reads four length bytes, checks that length, and only then
 * allocates and decodes. A failing step logs its reason and returns nothing, leaving the
 * descriptor as it is for the next call.
 */
#include "logs/reader/DetailsFile.h"

#include "core/archive/PropertyListDecoding.h"
#include "core/util/Log.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::logs {

namespace {

// Reads size bytes at offset: 0, or the errno of the failure (EIO for a file that ends first).
int readAt(int fd, std::uint64_t offset, void* into, std::size_t size) {
    auto* out = static_cast<char*>(into);
    while (size > 0) {
        // pread takes its offset as an argument and may return fewer bytes than asked for, so the
        // loop moves pointer, offset and remaining size on together until nothing is left.
        const ssize_t got = ::pread(fd, out, size, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO;
        out += got;
        offset += std::uint64_t(got);
        size -= std::size_t(got);
    }
    return 0;
}

} // namespace

std::optional<QVariantMap> DetailsFile::recordAt(std::uint64_t offset) {
    // A failed open leaves the descriptor invalid, so the next call tries again.
    if (!fd_.isValid()) {
        // Not waiting for a writer, should the file be a FIFO: it is refused below.
        fd_.reset(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd_.isValid()) {
            logMessage(QStringLiteral("Couldn't open details file (errno %1)").arg(errno));
            return std::nullopt;
        }
    }
    // The size is taken anew on each call, so records appended since the file was opened can be
    // read.
    struct stat st {};
    const bool stated = ::fstat(fd_.get(), &st) == 0;
    if (stated && !S_ISREG(st.st_mode)) {
        logMessage(QStringLiteral("Details file is no regular file"));
        return std::nullopt;
    }
    if (!stated || offset >= std::uint64_t(st.st_size)) {
        logMessage(QStringLiteral("Couldn't seek details file to offset %1").arg(offset));
        return std::nullopt;
    }
    const std::uint64_t remaining = std::uint64_t(st.st_size) - offset;
    unsigned char word[4];
    if (remaining < 4) {
        logMessage(QStringLiteral("Couldn't read details dictionary length (errno %1, ferror %2)")
                       .arg(0)
                       .arg(0));
        return std::nullopt;
    }
    if (const int error = readAt(fd_.get(), offset, word, 4); error != 0) {
        logMessage(QStringLiteral("Couldn't read details dictionary length (errno %1, ferror %2)")
                       .arg(error)
                       .arg(1));
        return std::nullopt;
    }
    // The length is little-endian whatever the machine: the bytes 10 01 00 00 (hex) give 272.
    const std::uint32_t length = std::uint32_t(word[0]) | std::uint32_t(word[1]) << 8 |
                                 std::uint32_t(word[2]) << 16 | std::uint32_t(word[3]) << 24;
    // At least 4 bytes remain here, so the subtraction can't wrap. With 10 bytes left from the
    // offset, a length of 6 is the largest accepted.
    if (length > remaining - 4 || length > kMaxRecordSize) {
        logMessage(QStringLiteral("Couldn't read details dictionary data (errno %1, ferror %2)")
                       .arg(0)
                       .arg(0) +
                   (length > remaining - 4
                        ? QStringLiteral(": a length of %1 runs past the file")
                        : QStringLiteral(": a length of %1 is more than any record holds"))
                       .arg(length));
        return std::nullopt;
    }
    // The bytes needn't be zeroed: readAt() fills them all or the record is given up.
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (const int error = readAt(fd_.get(), offset + 4, bytes.data(), length); error != 0) {
        logMessage(QStringLiteral("Couldn't read details dictionary data (errno %1, ferror %2)")
                       .arg(error)
                       .arg(1));
        return std::nullopt;
    }
    Result<QVariant> decoded = archive::variantFromBinaryPlist(bytes);
    if (!decoded || decoded->typeId() != QMetaType::QVariantMap) {
        logMessage(
            QStringLiteral("Couldn't deserialize details dictionary (%1)")
                .arg(decoded ? QStringLiteral("not a dictionary") : decoded.error().toString()));
        return std::nullopt;
    }
    return decoded->toMap();
}

} // namespace vorn::logs
