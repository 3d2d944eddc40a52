#pragma once

#include "core/catalog/CatalogNode.h"
#include "core/util/Result.h"

#include <QByteArray>

#include <memory>

namespace vorn {

// The catalog as a keyed archive whose root object is the top node. A node is archived as
// "CatalogNode" with its date under "CN_ModDate" and its children, a mutable dictionary from
// name to node, under "CN_Children"; either is "$null" when there is none.
QByteArray archiveCatalog(const CatalogNode& root);

// The tree back from such an archive. Damaged input - truncated, overwritten, a reference out
// of range, a node that contains itself or appears twice, nesting past kMaxCatalogDepth - gives
// a corrupt-archive error.
Result<std::unique_ptr<CatalogNode>> unarchiveCatalog(const QByteArray& archive);

// Deeper than any path the run log can record (16-bit path lengths).
inline constexpr int kMaxCatalogDepth = 32768;

} // namespace vorn
