/*
 * Lays out one fanotify event in memory, a metadata block followed by info records, so that a
 * parser can be fed whole or damaged input without a kernel group. Calls chain: entries append
 * records, the spoiling setters overwrite bytes or remember a false length, and bytes() puts the
 * event together at the end. The setters that patch a record need an entry added before them.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <sys/fanotify.h>
#include <sys/types.h>

namespace vorn::test {

// Builds fanotify records by hand, as a group reporting folder handles and names delivers
// them, with ways to spoil each length.
class RecordBuilder {
public:
    RecordBuilder(std::uint64_t mask, pid_t pid) : mask_(mask), pid_(pid) {}

    RecordBuilder& entry(const QByteArray& name) {
        return info(FAN_EVENT_INFO_TYPE_DFID_NAME, name);
    }
    RecordBuilder& oldEntry(const QByteArray& name) {
        return info(FAN_EVENT_INFO_TYPE_OLD_DFID_NAME, name);
    }
    RecordBuilder& newEntry(const QByteArray& name) {
        return info(FAN_EVENT_INFO_TYPE_NEW_DFID_NAME, name);
    }
    // The length counts the four header bytes, so it must be at least 4. lastInfo_ stays as it
    // was: infoLength() and handleBytes() still patch the last named entry.
    RecordBuilder& otherInfo(std::uint16_t length) {
        QByteArray record(length, '\x5a');
        record[0] = char(FAN_EVENT_INFO_TYPE_PIDFD);
        record[1] = 0;
        std::memcpy(record.data() + 2, &length, 2);
        infos_ += record;
        return *this;
    }
    RecordBuilder& eventLength(std::uint32_t length) {
        eventLength_ = length;
        return *this;
    }
    RecordBuilder& metadataLength(std::uint16_t length) {
        metadataLength_ = length;
        return *this;
    }
    RecordBuilder& infoLength(std::uint16_t length) {
        std::memcpy(infos_.data() + lastInfo_ + 2, &length, 2);
        return *this;
    }
    RecordBuilder& handleBytes(std::uint32_t count) {
        // Past the 4-byte info header and the 8-byte fsid; the handle data itself keeps its size.
        std::memcpy(infos_.data() + lastInfo_ + 4 + 8, &count, 4);
        return *this;
    }
    RecordBuilder& unterminated() {
        // This is the name's zero byte only when an entry was added last.
        infos_[infos_.size() - 1] = 'z';
        return *this;
    }
    RecordBuilder& version(std::uint8_t v) {
        version_ = v;
        return *this;
    }

    QByteArray bytes() const {
        fanotify_event_metadata meta{};
        // Zero means no false length was set. With one entry named "a", the record takes 4 + 8 + 8
        // + 8 + 1 + 1 = 30 bytes and event_len is 24 + 30 = 54.
        meta.metadata_len = metadataLength_ ? metadataLength_ : sizeof meta;
        meta.event_len = eventLength_ ? eventLength_ : sizeof meta + infos_.size();
        meta.vers = version_;
        meta.mask = mask_;
        meta.fd = FAN_NOFD;
        meta.pid = pid_;
        return QByteArray(reinterpret_cast<const char*>(&meta), sizeof meta) + infos_;
    }

private:
    RecordBuilder& info(std::uint8_t type, const QByteArray& name) {
        // header, fsid, handle (8 bytes of handle data), name and its zero byte.
        const QByteArray handle("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        const std::uint32_t handleBytes = handle.size();
        const std::int32_t handleType = 1;
        QByteArray record;
        record.append(char(type)).append('\0').append(2, '\0');
        record.append("FSIDFSID", 8);
        record.append(reinterpret_cast<const char*>(&handleBytes), 4);
        record.append(reinterpret_cast<const char*>(&handleType), 4);
        record += handle + name;
        record.append('\0');
        const std::uint16_t length = record.size();
        // The length is known only once the name is in, so it replaces two placeholder bytes.
        std::memcpy(record.data() + 2, &length, 2);
        lastInfo_ = infos_.size();
        infos_ += record;
        return *this;
    }

    std::uint64_t mask_;
    pid_t pid_;
    QByteArray infos_;
    qsizetype lastInfo_ = 0;
    std::uint32_t eventLength_ = 0;
    std::uint16_t metadataLength_ = 0;
    std::uint8_t version_ = FANOTIFY_METADATA_VERSION;
};

} // namespace vorn::test
