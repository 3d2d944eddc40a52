#pragma once

#include "core/archive/KeyedUnarchiver.h"
#include "core/catalog/CatalogNode.h"
#include "core/util/Result.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace vorn {

// Fills root with the tree of the catalog archive that unarchiver reads from bytes. Damaged input
// - a node that is no node, contains itself or appears twice, children that are no dictionary or
// name one child twice, nesting past kMaxCatalogDepth - gives a corrupt-archive error.
//
// A large tree is read by several threads at once, each subtree by one, each thread with a reader
// of its own over bytes. Gives what those other readers decoded, in the unarchiver's measure, so
// that the caller can hold the whole archive to its decode budget.
//
// `nodesRead`, when given, is called once every kNodesBetweenCalls nodes per reading thread, the
// nodes of all of them counted together (from any thread, at any moment of the read).
inline constexpr std::uint64_t kNodesBetweenCalls = 2048;
Result<std::uint64_t> readCatalogTree(const QByteArray& bytes,
                                      const archive::KeyedUnarchiver& unarchiver,
                                      CatalogNode& root,
                                      const std::function<void()>& nodesRead = {});

} // namespace vorn
