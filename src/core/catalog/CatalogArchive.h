#pragma once

#include "core/catalog/CatalogNode.h"
#include "core/util/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The catalog as a keyed archive whose root object is the top node. A node is archived as
// "CatalogNode" with its date under "CN_ModDate" and its children, a mutable dictionary from
// name to node, under "CN_Children"; either is "$null" when there is none.
QByteArray archiveCatalog(const CatalogNode& root);

// What a catalog was made with, kept on the top node beside the tree: a fingerprint of the
// roots' definitions ("VornRootsFingerprint"), the identity of the volume each leaf root was
// on, by the root's uuid ("VornVolumeIdentities"), and the uuids of the leaf roots whose folders
// hold encrypted copies, or may still hold some ("VornEncryptedRoots", left out when there are
// none). Catalogs written before these keys existed have none of them. Of a root no longer
// encrypted, the stored paths of the encrypted copies a whole run found and left there, by the
// root's uuid ("VornEncryptedCopiesLeft", left out when empty): only those may still be encrypted
// copies. A root listed as encrypted without an entry there may hold them under any name.
struct CatalogStamp {
    std::optional<QString> rootsFingerprint;
    QVariantMap volumeIdentities;
    QStringList encryptedRoots;
    QMap<QString, QList<QByteArray>> encryptedCopiesLeft = {};

    bool operator==(const CatalogStamp&) const = default;
};
struct UnarchivedCatalog {
    // Null when the tree wasn't asked for.
    std::unique_ptr<CatalogNode> root;
    CatalogStamp stamp;
    // The top node's date, read without the tree when the tree wasn't asked for.
    QDateTime topModDate;
};
QByteArray archiveCatalog(const CatalogNode& root, const CatalogStamp& stamp);
// `nodesRead`, when given, is called from the threads reading the tree every few thousand nodes
// (see readCatalogTree). Without the tree only the stamp and the top node's date are read, and
// the root is left null: the tree's damage then goes unseen.
Result<UnarchivedCatalog> unarchiveStampedCatalog(const QByteArray& archive,
                                                  const std::function<void()>& nodesRead = {},
                                                  bool withTree = true);

// The tree back from such an archive. Damaged input - truncated, overwritten, a reference out
// of range, a node that contains itself or appears twice, nesting past kMaxCatalogDepth - gives
// a corrupt-archive error.
Result<std::unique_ptr<CatalogNode>> unarchiveCatalog(const QByteArray& archive);

// Deeper than any path the run log can record (16-bit path lengths).
inline constexpr int kMaxCatalogDepth = 32768;

} // namespace vorn
