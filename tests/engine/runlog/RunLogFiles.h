#pragma once

#include "core/archive/ErrorArchive.h"
#include "core/archive/PlistTestHelpers.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// Reads the run-log file and its details file the way a reader of the documented format does,
// independently of the writer: a test compares what was written with what a reader gets.
namespace vorn::test {

struct LoggedEvent {
    std::uint16_t code = 0;
    std::uint8_t domain = 0;
    std::int32_t errorCode = 0;
    std::uint64_t details = 0;
};

struct LoggedEntry {
    QByteArray path; // as written, relative to the previous item
    std::uint8_t action = 0;
    std::uint64_t details = 0;
    std::vector<LoggedEvent> events;
    // Where a reader stands after the entry: the full subpath of its item, none for an entry of
    // the run as a whole.
    std::optional<QString> item;
};

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <typename T> T readLittleEndian(const QByteArray& bytes, qsizetype at) {
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= std::make_unsigned_t<T>(static_cast<unsigned char>(bytes[at + qsizetype(i)]))
             << (8 * i);
    return static_cast<T>(v);
}

// The entries after the 12-byte header; a truncated entry makes the whole read fail. The
// reader's cursor starts at the top item: ".." steps up, "." stays, a name steps down.
inline std::optional<std::vector<LoggedEntry>> parseRunLog(const QByteArray& bytes) {
    if (bytes.size() < 12 || readLittleEndian<std::uint32_t>(bytes, 0) != 0x00AEEE02u)
        return std::nullopt;
    std::vector<LoggedEntry> entries;
    QStringList cursor;
    qsizetype at = 12;
    const auto need = [&](qsizetype n) { return at + n <= bytes.size(); };
    while (at < bytes.size()) {
        LoggedEntry e;
        if (!need(2)) return std::nullopt;
        const auto length = readLittleEndian<std::uint16_t>(bytes, at);
        at += 2;
        if (!need(length + 1 + 8 + 1)) return std::nullopt;
        e.path = bytes.mid(at, length);
        at += length;
        e.action = static_cast<std::uint8_t>(bytes[at++]);
        e.details = readLittleEndian<std::uint64_t>(bytes, at);
        at += 8;
        const auto count = static_cast<std::uint8_t>(bytes[at++]);
        for (int i = 0; i < count; ++i) {
            if (!need(15)) return std::nullopt;
            e.events.push_back({readLittleEndian<std::uint16_t>(bytes, at),
                                static_cast<std::uint8_t>(bytes[at + 2]),
                                readLittleEndian<std::int32_t>(bytes, at + 3),
                                readLittleEndian<std::uint64_t>(bytes, at + 7)});
            at += 15;
        }
        if (length > 0) {
            for (const QString& part :
                 QString::fromUtf8(e.path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                if (part == QStringLiteral("..")) {
                    if (cursor.isEmpty()) return std::nullopt; // above the top item
                    cursor.removeLast();
                } else if (part != QStringLiteral(".")) {
                    cursor.append(part);
                }
            }
            e.item = cursor.join(QLatin1Char('/'));
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The details record at offset: its length word and a binary plist whose root is a dictionary.
inline PlistPtr detailsRecordAt(const QByteArray& details, std::uint64_t offset) {
    if (offset + 4 > std::uint64_t(details.size())) return nullptr;
    const auto length = readLittleEndian<std::uint32_t>(details, qsizetype(offset));
    if (offset + 4 + length > std::uint64_t(details.size())) return nullptr;
    plist_t root = nullptr;
    plist_from_bin(details.constData() + offset + 4, length, &root);
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return nullptr;
    }
    return PlistPtr(root);
}

// The error archived under "Error" in a details record.
inline std::optional<Error> archivedErrorIn(plist_t record) {
    plist_t archived = record ? plist_dict_get_item(record, "Error") : nullptr;
    if (!archived || plist_get_node_type(archived) != PLIST_DATA) return std::nullopt;
    const Result<archive::UnarchivedError> error = archive::unarchiveError(dataOf(archived));
    if (!error) return std::nullopt;
    return error.value().error;
}

} // namespace vorn::test
