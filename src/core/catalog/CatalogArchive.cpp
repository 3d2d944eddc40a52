#include "core/catalog/CatalogArchive.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/KeyedArchiveFormat.h"
#include "core/archive/KeyedArchiver.h"
#include "core/archive/KeyedUnarchiver.h"

#include <vector>

namespace vorn {

using archive::KeyedArchiver;
using archive::KeyedField;
using archive::kNullUid;
using archive::Uid;

namespace {

constexpr const char* kClassName = "CatalogNode";
constexpr const char* kModDateKey = "CN_ModDate";
constexpr const char* kChildrenKey = "CN_Children";
constexpr const char* kFingerprintKey = "VornRootsFingerprint";
constexpr const char* kVolumesKey = "VornVolumeIdentities";

constexpr const char* kLocNotNode = "886DCE7A-2ECD-4A83-9A2F-35E7886089FD";
constexpr const char* kLocShared = "20AE0AE2-133F-47F4-8ECF-F117D9C2424A";
constexpr const char* kLocDepth = "381975DD-255A-4B37-8B8F-852146558028";
constexpr const char* kLocChildren = "1F3D1DAE-9516-499B-BDC5-E9E92BB8FFF4";
constexpr const char* kLocMemory = "FF1AC652-209E-4145-A579-4E884A24D0E1";
constexpr const char* kLocStamp = "5D1F0C53-8C0B-4E55-A7E1-2B7F3E0A9C41";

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
            for (const auto& [name, child] : *map) {
                names.push_back(archiver.encodeString(name));
                nodes.push_back(archiver.reserve());
                pending.push_back({&child, nodes.back()});
            }
            children = archiver.encodeDictionary(names, nodes, true);
        }
        if (current.uid == rootUid && stamp.rootsFingerprint) {
            const Uid fingerprint = archiver.encodeString(*stamp.rootsFingerprint);
            const Uid volumes = archiver.encodeValue(stamp.volumeIdentities);
            archiver.defineObject(current.uid, nodeClass,
                                  {KeyedField::object(kModDateKey, date),
                                   KeyedField::object(kChildrenKey, children),
                                   KeyedField::object(kFingerprintKey, fingerprint),
                                   KeyedField::object(kVolumesKey, volumes)});
            continue;
        }
        archiver.defineObject(
            current.uid, nodeClass,
            {KeyedField::object(kModDateKey, date), KeyedField::object(kChildrenKey, children)});
    }
    return archiver.finish(rootUid);
}

namespace {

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
    Result<Uid> volumes = top->objectMember(kVolumesKey);
    if (!volumes) return volumes.error();
    if (*volumes == kNullUid) return stamp;
    Result<QVariant> map = unarchiver.decodeValue(*volumes);
    if (!map) return map.error();
    if (map->typeId() != QMetaType::QVariantMap)
        return archive::corruptArchive(kLocStamp,
                                       QStringLiteral("volume identities are not a dictionary"));
    stamp.volumeIdentities = map->toMap();
    return stamp;
}

Result<UnarchivedCatalog> unarchiveCatalogTree(const QByteArray& bytes) {
    Result<archive::KeyedUnarchiver> opened = archive::KeyedUnarchiver::open(bytes);
    if (!opened) return opened.error();
    archive::KeyedUnarchiver& unarchiver = *opened;

    // Every node and children dictionary may be met once: a second meeting is a cycle or a
    // shared subtree, neither of which a catalog written by us contains.
    std::vector<bool> seen(std::size_t(unarchiver.objectCount()), false);
    const auto visit = [&seen](Uid uid) -> Status {
        if (seen[uid])
            return archive::corruptArchive(kLocShared,
                                           QStringLiteral("object %1 is reached twice").arg(uid));
        seen[uid] = true;
        return {};
    };

    struct Pending {
        Uid uid;
        CatalogNode* node;
        int depth;
    };
    auto root = std::make_unique<CatalogNode>();
    std::vector<Pending> pending{{unarchiver.rootUid(), root.get(), 0}};
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        if (current.depth > kMaxCatalogDepth)
            return archive::corruptArchive(kLocDepth, QStringLiteral("catalog nested too deeply"));
        if (Status s = visit(current.uid); !s) return s.error();

        Result<archive::KeyedObjectView> node = unarchiver.keyedObject(current.uid);
        if (!node) return node.error();
        if (!node->isKindOf(kClassName))
            return archive::corruptArchive(
                kLocNotNode, QStringLiteral("object %1 is not a catalog node").arg(current.uid));

        Result<Uid> dateUid = node->objectMember(kModDateKey);
        if (!dateUid) return dateUid.error();
        Result<QDateTime> date = unarchiver.decodeDate(*dateUid);
        if (!date) return date.error();
        current.node->setModDate(*date);

        Result<Uid> childrenUid = node->objectMember(kChildrenKey);
        if (!childrenUid) return childrenUid.error();
        if (*childrenUid == kNullUid) continue;
        if (Status s = visit(*childrenUid); !s) return s.error();
        Result<archive::KeyedObjectView> children = unarchiver.keyedObject(*childrenUid);
        if (!children) return children.error();
        if (!children->isKindOf(archive::keyed::kNSDictionary))
            return archive::corruptArchive(
                kLocChildren,
                QStringLiteral("children of %1 are not a dictionary").arg(current.uid));
        Result<std::vector<Uid>> keys = children->referenceArrayMember(archive::keyed::kKeysKey);
        if (!keys) return keys.error();
        Result<std::vector<Uid>> values =
            children->referenceArrayMember(archive::keyed::kObjectsMemberKey);
        if (!values) return values.error();
        if (keys->size() != values->size())
            return archive::corruptArchive(
                kLocChildren, QStringLiteral("children of %1 are unbalanced").arg(current.uid));

        CatalogNode& parent = *current.node;
        if (!keys->empty()) parent.reserveChildren(keys->size());
        for (std::size_t i = 0; i < keys->size(); ++i) {
            Result<QString> name = unarchiver.decodeString((*keys)[i]);
            if (!name) return name.error();
            const std::size_t before = parent.children() ? parent.children()->size() : 0;
            CatalogNode& child = parent.childWithName(*name);
            if (parent.children()->size() == before)
                return archive::corruptArchive(
                    kLocChildren, QStringLiteral("name \"%1\" appears twice").arg(*name));
            pending.push_back({(*values)[i], &child, current.depth + 1});
        }
    }
    Result<CatalogStamp> stamp = readStamp(unarchiver);
    if (!stamp) return stamp.error();
    return UnarchivedCatalog{std::move(root), std::move(stamp).value()};
}

} // namespace

Result<UnarchivedCatalog> unarchiveStampedCatalog(const QByteArray& bytes) {
    return archive::withinMemory(kLocMemory, [&bytes] { return unarchiveCatalogTree(bytes); });
}

Result<std::unique_ptr<CatalogNode>> unarchiveCatalog(const QByteArray& bytes) {
    Result<UnarchivedCatalog> unarchived = unarchiveStampedCatalog(bytes);
    if (!unarchived) return unarchived.error();
    return std::move(unarchived->root);
}

} // namespace vorn
