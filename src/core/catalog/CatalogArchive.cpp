#include "core/catalog/CatalogArchive.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/KeyedArchiveFormat.h"
#include "core/archive/KeyedArchiver.h"
#include "core/archive/KeyedUnarchiver.h"
#include "core/catalog/CatalogKeys.h"
#include "core/catalog/CatalogTreeReader.h"

#include <vector>

namespace vorn {

using archive::KeyedArchiver;
using archive::KeyedField;
using archive::kNullUid;
using archive::Uid;

using namespace catalogKeys;

namespace {

constexpr const char* kFingerprintKey = "VornRootsFingerprint";
constexpr const char* kVolumesKey = "VornVolumeIdentities";
constexpr const char* kEncryptedRootsKey = "VornEncryptedRoots";
constexpr const char* kEncryptedCopiesLeftKey = "VornEncryptedCopiesLeft";

constexpr const char* kLocMemory = "FF1AC652-209E-4145-A579-4E884A24D0E1";
constexpr const char* kLocStamp = "5D1F0C53-8C0B-4E55-A7E1-2B7F3E0A9C41";
constexpr const char* kLocBudget = "90B149C4-B71F-4B07-B76C-3BC6404D38C6";

} // namespace

QByteArray archiveCatalog(const CatalogNode& root) {
    return archiveCatalog(root, CatalogStamp{});
}

QByteArray archiveCatalog(const CatalogNode& root, const CatalogStamp& stamp) {
    KeyedArchiver archiver;
    const Uid nodeClass = archiver.classUid(
        {QString::fromLatin1(kClassName), QString::fromLatin1(archive::keyed::kNSObject)});

    // Depth first with a work list, so that a deep tree can't exhaust the stack.
    struct Pending {
        const CatalogNode* node;
        Uid uid;
    };
    const Uid rootUid = archiver.reserve();
    std::vector<Pending> pending{{&root, rootUid}};
    std::vector<Uid> names, nodes;
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        const Uid date = archiver.encodeDate(current.node->modDate());
        Uid children = kNullUid;
        if (const CatalogNode::Children* map = current.node->children()) {
            names.clear();
            nodes.clear();
            for (const CatalogChildren::Entry& child : *map) {
                names.push_back(archiver.encodeString(child.name()));
                nodes.push_back(archiver.reserve());
                pending.push_back({&child.node(), nodes.back()});
            }
            children = archiver.encodeDictionary(names, nodes, true);
        }
        if (current.uid == rootUid && stamp.rootsFingerprint) {
            const Uid fingerprint = archiver.encodeString(*stamp.rootsFingerprint);
            const Uid volumes = archiver.encodeValue(stamp.volumeIdentities);
            if (stamp.encryptedRoots.isEmpty()) {
                archiver.defineObject(current.uid, nodeClass,
                                      {KeyedField::object(kModDateKey, date),
                                       KeyedField::object(kChildrenKey, children),
                                       KeyedField::object(kFingerprintKey, fingerprint),
                                       KeyedField::object(kVolumesKey, volumes)});
                continue;
            }
            QVariantList encryptedRoots;
            for (const QString& uuid : stamp.encryptedRoots)
                encryptedRoots.append(uuid);
            const Uid encrypted = archiver.encodeValue(encryptedRoots);
            if (stamp.encryptedCopiesLeft.isEmpty()) {
                archiver.defineObject(current.uid, nodeClass,
                                      {KeyedField::object(kModDateKey, date),
                                       KeyedField::object(kChildrenKey, children),
                                       KeyedField::object(kFingerprintKey, fingerprint),
                                       KeyedField::object(kVolumesKey, volumes),
                                       KeyedField::object(kEncryptedRootsKey, encrypted)});
                continue;
            }
            QVariantMap left;
            for (auto it = stamp.encryptedCopiesLeft.begin(); it != stamp.encryptedCopiesLeft.end();
                 ++it) {
                QVariantList paths;
                for (const QByteArray& path : it.value())
                    paths.append(path);
                left.insert(it.key(), paths);
            }
            const Uid copiesLeft = archiver.encodeValue(left);
            archiver.defineObject(current.uid, nodeClass,
                                  {KeyedField::object(kModDateKey, date),
                                   KeyedField::object(kChildrenKey, children),
                                   KeyedField::object(kFingerprintKey, fingerprint),
                                   KeyedField::object(kVolumesKey, volumes),
                                   KeyedField::object(kEncryptedRootsKey, encrypted),
                                   KeyedField::object(kEncryptedCopiesLeftKey, copiesLeft)});
            continue;
        }
        archiver.defineObject(
            current.uid, nodeClass,
            {KeyedField::object(kModDateKey, date), KeyedField::object(kChildrenKey, children)});
    }
    return archiver.finish(rootUid);
}

namespace {

// The stamp's value under key, of the type it must have; none where the key is null or absent.
Result<std::optional<QVariant>> stampMember(archive::KeyedUnarchiver& unarchiver,
                                            const archive::KeyedObjectView& top, const char* key,
                                            QMetaType::Type type, const char* wrongType) {
    Result<Uid> uid = top.objectMember(key);
    if (!uid) return uid.error();
    if (*uid == kNullUid) return std::optional<QVariant>();
    Result<QVariant> value = unarchiver.decodeValue(*uid);
    if (!value) return value.error();
    if (value->typeId() != type)
        return archive::corruptArchive(kLocStamp, QString::fromLatin1(wrongType));
    return std::optional<QVariant>(*value);
}

Result<CatalogStamp> readStamp(archive::KeyedUnarchiver& unarchiver) {
    CatalogStamp stamp;
    Result<archive::KeyedObjectView> top = unarchiver.keyedObject(unarchiver.rootUid());
    if (!top) return top.error();
    Result<Uid> fingerprint = top->objectMember(kFingerprintKey);
    if (!fingerprint) return fingerprint.error();
    if (*fingerprint == kNullUid) return stamp;
    Result<QString> text = unarchiver.decodeString(*fingerprint);
    if (!text) return text.error();
    stamp.rootsFingerprint = *text;
    Result<std::optional<QVariant>> volumes =
        stampMember(unarchiver, *top, kVolumesKey, QMetaType::QVariantMap,
                    "volume identities are not a dictionary");
    if (!volumes) return volumes.error();
    if (!*volumes) return stamp;
    stamp.volumeIdentities = (*volumes)->toMap();
    Result<std::optional<QVariant>> encrypted =
        stampMember(unarchiver, *top, kEncryptedRootsKey, QMetaType::QVariantList,
                    "encrypted roots are not a list");
    if (!encrypted) return encrypted.error();
    if (!*encrypted) return stamp;
    for (const QVariant& uuid : (*encrypted)->toList()) {
        if (uuid.typeId() != QMetaType::QString)
            return archive::corruptArchive(kLocStamp,
                                           QStringLiteral("an encrypted root is not a string"));
        stamp.encryptedRoots.append(uuid.toString());
    }
    Result<std::optional<QVariant>> left =
        stampMember(unarchiver, *top, kEncryptedCopiesLeftKey, QMetaType::QVariantMap,
                    "encrypted copies left are not a dictionary");
    if (!left) return left.error();
    if (!*left) return stamp;
    const QVariantMap byRoot = (*left)->toMap();
    for (auto it = byRoot.begin(); it != byRoot.end(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList)
            return archive::corruptArchive(
                kLocStamp, QStringLiteral("encrypted copies left of a root are not a list"));
        QList<QByteArray>& paths = stamp.encryptedCopiesLeft[it.key()];
        for (const QVariant& path : it.value().toList()) {
            if (path.typeId() != QMetaType::QByteArray)
                return archive::corruptArchive(
                    kLocStamp, QStringLiteral("an encrypted copy left is not a path"));
            paths.append(path.toByteArray());
        }
    }
    return stamp;
}

// The top node's own date, without its children.
Result<QDateTime> readTopDate(archive::KeyedUnarchiver& unarchiver) {
    Result<archive::KeyedObjectView> top = unarchiver.keyedObject(unarchiver.rootUid());
    if (!top) return top.error();
    Result<Uid> date = top->objectMember(kModDateKey);
    if (!date) return date.error();
    return unarchiver.decodeDate(*date);
}

Result<UnarchivedCatalog> unarchiveCatalogTree(const QByteArray& bytes,
                                               const std::function<void()>& nodesRead,
                                               bool withTree) {
    Result<archive::KeyedUnarchiver> opened = archive::KeyedUnarchiver::open(bytes);
    if (!opened) return opened.error();
    archive::KeyedUnarchiver& unarchiver = *opened;
    if (!withTree) {
        Result<CatalogStamp> stamp = readStamp(unarchiver);
        if (!stamp) return stamp.error();
        Result<QDateTime> topDate = readTopDate(unarchiver);
        if (!topDate) return topDate.error();
        return UnarchivedCatalog{nullptr, std::move(stamp).value(), *topDate};
    }
    auto root = std::make_unique<CatalogNode>();
    Result<std::uint64_t> decodedElsewhere = readCatalogTree(bytes, unarchiver, *root, nodesRead);
    if (!decodedElsewhere) return decodedElsewhere.error();
    Result<CatalogStamp> stamp = readStamp(unarchiver);
    if (!stamp) return stamp.error();
    // Each thread that read part of the tree held its part to the budget; the whole is held to
    // it too, as when one reads it all.
    if (*decodedElsewhere > unarchiver.decodeBudget() - unarchiver.decodedBytes())
        return archive::corruptArchive(
            kLocBudget,
            QStringLiteral("decodes to more than %1 bytes").arg(unarchiver.decodeBudget()));
    return UnarchivedCatalog{std::move(root), std::move(stamp).value(), {}};
}

} // namespace

Result<UnarchivedCatalog> unarchiveStampedCatalog(const QByteArray& bytes,
                                                  const std::function<void()>& nodesRead,
                                                  bool withTree) {
    return archive::withinMemory(kLocMemory,
                                 [&] { return unarchiveCatalogTree(bytes, nodesRead, withTree); });
}

Result<std::unique_ptr<CatalogNode>> unarchiveCatalog(const QByteArray& bytes) {
    Result<UnarchivedCatalog> unarchived = unarchiveStampedCatalog(bytes);
    if (!unarchived) return unarchived.error();
    return std::move(unarchived->root);
}

} // namespace vorn
