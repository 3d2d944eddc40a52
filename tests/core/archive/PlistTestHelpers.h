/*
 * Wraps libplist's C calls for the tests: one pair of functions turns a node tree into binary
 * bytes and back, and the readers turn a single node into a Qt or C++ value. Buffers that libplist
 * allocates are copied and freed here, so callers get plain values, while a parsed tree belongs to
 * the PlistPtr that holds its root.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <memory>

// libplist serves the archive tests as an independent reader and writer of binary plists.
namespace vorn::test {

// Freeing the root frees every node below it, so a node fetched from a tree must not outlive the
// root's PlistPtr or get one of its own.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

inline QByteArray toBinary(plist_t root) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray out(bytes, qsizetype(length));
    free(bytes);
    return out;
}

inline PlistPtr fromBinary(const QByteArray& bytes) {
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    return PlistPtr(root);
}

inline QString stringOf(plist_t node) {
    char* s = nullptr;
    plist_get_string_val(node, &s);
    QString out = QString::fromUtf8(s);
    free(s);
    return out;
}

inline uint64_t uintOf(plist_t node) {
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    return v;
}

// A date's seconds since 2001-01-01 00:00 UTC.
inline double absoluteTimeOf(plist_t node) {
    int32_t seconds = 0, microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    return seconds + microseconds / 1e6;
}

inline QByteArray dataOf(plist_t node) {
    char* data = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &data, &length);
    QByteArray out(data, qsizetype(length));
    free(data);
    return out;
}

inline uint64_t uidOf(plist_t node) {
    uint64_t v = 0;
    plist_get_uid_val(node, &v);
    return v;
}

} // namespace vorn::test
