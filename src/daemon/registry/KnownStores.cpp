#include "daemon/registry/KnownStores.h"

#include "core/archive/PropertyListDecoding.h"
#include "core/archive/PropertyListEncoding.h"
#include "core/util/AtomicFile.h"
#include "core/util/WholeFile.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <cerrno>

namespace vorn::daemon {

namespace {

Error notAList(const QString& path, const QString& loc) {
    return Error::vorn(1, loc, QStringLiteral("%1 isn't a list of store paths").arg(path))
        .with(QStringLiteral("path"), path);
}

// The bytes of a file, or nothing when there is none; an unreadable file fails.
Result<std::optional<QByteArray>> fileBytes(const QString& path) {
    Result<QByteArray> bytes = readWholeFile(path);
    if (bytes.ok()) return std::optional<QByteArray>(std::move(*bytes));
    if (bytes.error().domain() == errorDomain::posix && bytes.error().code() == ENOENT)
        return std::optional<QByteArray>{};
    return bytes.error();
}

// Both lists go through the decoder that counts what it makes, so a damaged file costs at most a
// small multiple of its size.
Result<QStringList> readPaths(const QByteArray& bytes, const QString& path) {
    const QString loc = QStringLiteral("6B1F0A7E-2D94-4C3B-9E58-A0C7F3D21B64");
    Result<QVariant> top = archive::variantFromBinaryPlist(bytes);
    if (!top.ok() || top->typeId() != QMetaType::QVariantList) return notAList(path, loc);
    QStringList paths;
    for (const QVariant& entry : top->toList()) {
        if (entry.typeId() != QMetaType::QString) return notAList(path, loc);
        paths.append(entry.toString());
    }
    return paths;
}

// Owners that can't be read leave their stores without one: such a store isn't opened.
QHash<QString, uid_t> readOwners(const QString& path) {
    QHash<QString, uid_t> owners;
    Result<std::optional<QByteArray>> bytes = fileBytes(path);
    if (!bytes.ok() || !*bytes) return owners;
    Result<QVariant> top = archive::variantFromBinaryPlist(**bytes);
    if (!top.ok() || top->typeId() != QMetaType::QVariantMap) return owners;
    const QVariantMap entries = top->toMap();
    for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
        bool integer = false;
        const qlonglong owner = entry->toLongLong(&integer);
        if (entry->typeId() == QMetaType::LongLong && integer && owner >= 0 &&
            owner <= qlonglong(UINT32_MAX))
            owners.insert(entry.key(), uid_t(owner));
    }
    return owners;
}

} // namespace

QString KnownStores::storesFilePath() const {
    return folder_ + QStringLiteral("/Known Stores");
}

QString KnownStores::ownersFilePath() const {
    return folder_ + QStringLiteral("/Known Store Owners");
}

Result<QList<KnownStore>> KnownStores::read() const {
    Result<std::optional<QByteArray>> bytes = fileBytes(storesFilePath());
    if (!bytes.ok()) return bytes.error();
    QList<KnownStore> stores;
    if (!*bytes) return stores;
    Result<QStringList> paths = readPaths(**bytes, storesFilePath());
    if (!paths.ok()) return paths.error();
    const QHash<QString, uid_t> owners = readOwners(ownersFilePath());
    for (const QString& path : *paths) {
        KnownStore store{path, std::nullopt};
        if (auto it = owners.constFind(path); it != owners.constEnd()) store.owner = *it;
        stores.append(store);
    }
    return stores;
}

Result<bool> KnownStores::add(const QString& path, uid_t owner) const {
    QStringList paths;
    QVariantMap owners;
    // A list that can't be read is never rewritten: it would drop every other store.
    Result<QList<KnownStore>> known = read();
    if (!known.ok()) return known.error();
    for (const KnownStore& store : *known) {
        if (store.path == path) return false;
        paths.append(store.path);
        if (store.owner) owners.insert(store.path, qlonglong(*store.owner));
    }
    paths.append(path);
    owners.insert(path, qlonglong(owner));
    // The owner first: a path listed without its owner would be refused at its next opening.
    Result<QByteArray> ownersBytes = archive::binaryPlistFromMap(owners);
    if (!ownersBytes.ok()) return ownersBytes.error();
    if (Status written = writeFileAtomically(ownersFilePath(), *ownersBytes, {0600}); !written.ok())
        return written.error();
    Result<QByteArray> pathsBytes = archive::binaryPlistFromVariant(QVariant(paths));
    if (!pathsBytes.ok()) return pathsBytes.error();
    if (Status written = writeFileAtomically(storesFilePath(), *pathsBytes, {0600}); !written.ok())
        return written.error();
    return true;
}

} // namespace vorn::daemon
