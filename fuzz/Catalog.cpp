// Catalog files: the stamped archive of the tree of names and dates a run compares against.

#include "FuzzSupport.h"

#include "core/catalog/CatalogArchive.h"

#include <vector>

using namespace vorn;

namespace {

// Touches every node, as comparing a scan with the catalog does; without recursion, since a
// catalog may be as deep as kMaxCatalogDepth.
void visit(const CatalogNode& top) {
    std::vector<const CatalogNode*> pending{&top};
    while (!pending.empty()) {
        const CatalogNode* node = pending.back();
        pending.pop_back();
        (void)node->modDate().isValid();
        if (const CatalogNode::Children* children = node->children())
            for (const CatalogChildren::Entry& child : *children) {
                (void)child.name();
                pending.push_back(&child.node());
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    Result<UnarchivedCatalog> catalog = unarchiveStampedCatalog(fuzz::bytesOf(data, size));
    if (catalog && catalog->root) {
        visit(*catalog->root);
        (void)archiveCatalog(*catalog->root, catalog->stamp);
    }
    return 0;
}
