#include "app/import/SettingsPackage.h"

#include "core/archive/PropertyListDecoding.h"
#include "core/archive/XmlPlistNesting.h"
#include "core/util/WholeFile.h"

#include <QDateTime>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace vorn::app {

namespace {

const QString kReadLoc = QStringLiteral("5B2E9C70-4D18-4A63-9F2B-C07E3A8D1B46");
const QString kFormLoc = QStringLiteral("E3A71F5C-9B02-4C8D-86E4-2D5F0B7A9C13");
const QString kVersionLoc = QStringLiteral("71C0D4B9-3E6A-45F2-B817-9A2C5E0D3F68");
const QString kDecodeLoc = QStringLiteral("0B702086-7976-4655-B334-FA5846D40B12");

// The options are flat: anything nested deeper than this is no package of ours.
constexpr int kMaxDepth = 16;
// No "DATA.plist" of a package comes near this: its options, aliases and rules take kilobytes.
constexpr std::uint64_t kMaxFileSize = 8 << 20;

Error unreadable(const QString& loc, const QString& description) {
    return Error(errorDomain::vorn, kUnreadablePackageCode, loc,
                 {{kErrorDescriptionKey, description}});
}

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

QVariant toVariant(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        const QString text = QString::fromUtf8(value);
        free(value);
        return text;
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        const QByteArray bytes(value, qsizetype(length));
        free(value);
        return bytes;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list << toVariant(plist_array_get_item(node, i), depth + 1);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return {};
    }
}

} // namespace

QString settingsPackageOptionsPath(const QString& packagePath) {
    return packagePath + QStringLiteral("/DATA.plist");
}

Result<QVariantMap> readSettingsPackage(const QString& packagePath) {
    const QString path = settingsPackageOptionsPath(packagePath);
    // A package is anyone's folder: its options are read only from a regular file of a sane
    // size, never from a link, a device or a FIFO that would never end.
    Result<QByteArray> bytes = readRegularFile(path, kMaxFileSize);
    if (!bytes) return unreadable(kReadLoc, bytes.error().description());
    const auto damaged = [&](const Error& error) {
        return unreadable(kDecodeLoc,
                          QStringLiteral("“%1” can't be read: %2").arg(path, error.description()));
    };
    QVariant root;
    if (bytes->startsWith("bplist")) {
        // The binary form through the system's own bounded reader.
        Result<QVariant> decoded = archive::variantFromBinaryPlist(*bytes, kMaxDepth);
        if (!decoded) return damaged(decoded.error());
        root = *decoded;
    } else {
        // The XML parser builds and frees its tree recursively: it gets no deeper one than the
        // options are.
        if (Status nesting = archive::checkXmlPlistNesting(*bytes, kMaxDepth); !nesting)
            return damaged(nesting.error());
        plist_t node = nullptr;
        if (!bytes->isEmpty()) plist_from_xml(bytes->constData(), uint32_t(bytes->size()), &node);
        const std::unique_ptr<void, PlistFree> owned(node);
        if (node && plist_get_node_type(node) == PLIST_DICT) root = toVariant(node, 0);
    }
    if (root.typeId() != QMetaType::QVariantMap)
        return unreadable(kFormLoc, QStringLiteral("“%1” holds no dictionary of options").arg(path));
    QVariantMap options = root.toMap();
    bool isNumber = false;
    if (options.value(QStringLiteral("Version")).toInt(&isNumber) != kSettingsPackageVersion ||
        !isNumber)
        return unreadable(kVersionLoc,
                          QStringLiteral("“%1” holds options of another version than %2")
                              .arg(path)
                              .arg(kSettingsPackageVersion));
    return options;
}

} // namespace vorn::app
