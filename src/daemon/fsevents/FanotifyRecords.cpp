/*
 * Parses a buffer of fanotify events into records and hands them to a callback in buffer order.
 * Two nested loops step by the lengths the data itself gives: the outer over events, the inner
 * over the info records behind each event's metadata. Each length is checked against the bytes
 * that remain before it is used. At the first malformed piece parsing stops with an error, and the
 * records already handed over stay handled.
 */
#include "daemon/fsevents/FanotifyRecords.h"

#include <cstring>
#include <sys/fanotify.h>

namespace vorn::daemon {

namespace {

const QString kMalformedRecordLoc = QStringLiteral("5E2B0C6D-8E3A-4F0B-9D7C-2A61C8F4B913");

Error malformed(const char* what, std::size_t offset, std::size_t size) {
    return Error::vorn(1, kMalformedRecordLoc,
                       QStringLiteral("Insufficient event data to read %1 (%2/%3)")
                           .arg(QLatin1String(what))
                           .arg(offset)
                           .arg(size));
}

// Copied rather than read through a cast pointer, since the bytes needn't be aligned for T.
template <typename T> T readAt(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// One info record of the folder-and-name kinds: fsid, struct file_handle, zero-ended name.
Status readFolderEntry(const char* info, std::size_t length, std::size_t offset, std::size_t size,
                       FanotifyFolderEntry& entry) {
    constexpr std::size_t kHeader = sizeof(fanotify_event_info_header);
    constexpr std::size_t kFsid = 8;
    constexpr std::size_t kHandleHeader = 8; // handle_bytes, handle_type
    if (length < kHeader + kFsid + kHandleHeader) return malformed("a folder handle", offset, size);
    const char* fsid = info + kHeader;
    const char* handle = fsid + kFsid;
    const auto handleBytes = readAt<std::uint32_t>(handle);
    // Handle bytes of 8 give 4 + 8 + 8 + 8 = 28, where the name starts. The test of handleBytes
    // alone also covers a 32-bit size_t, in which this sum could wrap.
    const std::size_t handleEnd = kHeader + kFsid + kHandleHeader + std::size_t(handleBytes);
    if (handleBytes > length || handleEnd > length)
        return malformed("a folder handle's bytes", offset, size);
    const char* name = info + handleEnd;
    const std::size_t room = length - handleEnd;
    // The search stays inside the record. In a record of 32 bytes with the name at 28, room is 4;
    // for "a" the zero is found at 1, and the padding after it is ignored.
    const void* end = room ? std::memchr(name, '\0', room) : nullptr;
    if (!end) return malformed("an entry name", offset, size);
    entry.fsid = readAt<std::uint64_t>(fsid);
    // The view begins at handle_bytes, so it covers the whole struct file_handle: 16 bytes for a
    // handle of 8. Like the name, it points into the caller's buffer and is valid only as long as
    // that is.
    entry.handle = QByteArrayView(handle, kHandleHeader + handleBytes);
    entry.name = QByteArrayView(name, static_cast<const char*>(end) - name);
    entry.present = true;
    return {};
}

} // namespace

Status forEachFanotifyRecord(QByteArrayView buffer,
                             const std::function<void(const FanotifyRecord&)>& handle) {
    const char* const data = buffer.data();
    const std::size_t size = static_cast<std::size_t>(buffer.size());
    constexpr std::size_t kMetadata = sizeof(fanotify_event_metadata);
    std::size_t offset = 0;
    while (offset < size) {
        if (size - offset < kMetadata) return malformed("an event's header", offset, size);
        const char* record = data + offset;
        const auto eventLength = readAt<std::uint32_t>(record);
        const auto metadataLength =
            readAt<std::uint16_t>(record + offsetof(fanotify_event_metadata, metadata_len));
        // The lower limit also keeps the loop moving: an event length of 0 would leave offset
        // where it is for ever.
        if (eventLength > size - offset || eventLength < kMetadata || metadataLength < kMetadata ||
            metadataLength > eventLength)
            return malformed("an event", offset, size);
        // Another version may lay out its fields differently, so nothing further is read from such
        // an event.
        if (readAt<std::uint8_t>(record + offsetof(fanotify_event_metadata, vers)) !=
            FANOTIFY_METADATA_VERSION)
            return malformed("an event of this version", offset, size);

        // Made anew for each event, so that no entry of the event before carries over.
        FanotifyRecord parsed;
        parsed.mask = readAt<std::uint64_t>(record + offsetof(fanotify_event_metadata, mask));
        parsed.pid = readAt<std::int32_t>(record + offsetof(fanotify_event_metadata, pid));
        // Info records start where the event says its metadata ends, which may lie beyond the
        // struct known here. With metadata of 24 bytes and one info record of 32, the event length
        // is 56 and the loop runs once.
        std::size_t infoOffset = metadataLength;
        while (infoOffset < eventLength) {
            constexpr std::size_t kHeader = sizeof(fanotify_event_info_header);
            if (eventLength - infoOffset < kHeader)
                return malformed("an info record's header", offset + infoOffset, size);
            const char* info = record + infoOffset;
            const auto infoType = readAt<std::uint8_t>(info);
            const auto infoLength =
                readAt<std::uint16_t>(info + offsetof(fanotify_event_info_header, len));
            if (infoLength < kHeader || infoLength > eventLength - infoOffset)
                return malformed("an info record", offset + infoOffset, size);
            // A rename can carry its old and new place in one event, which then fills both
            // entries. Info records of other kinds leave the target null and are stepped over by
            // their length.
            FanotifyFolderEntry* target = nullptr;
            if (infoType == FAN_EVENT_INFO_TYPE_DFID_NAME ||
                infoType == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME)
                target = &parsed.entry;
            else if (infoType == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME)
                target = &parsed.newEntry;
            if (target)
                if (Status read =
                        readFolderEntry(info, infoLength, offset + infoOffset, size, *target);
                    !read.ok())
                    return read;
            infoOffset += infoLength;
        }
        // Called once all info records of the event have been read, so the callback doesn't see a
        // half-parsed event.
        handle(parsed);
        offset += eventLength;
    }
    return {};
}

} // namespace vorn::daemon
