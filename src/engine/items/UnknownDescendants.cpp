#include "engine/items/UnknownDescendants.h"

#include "core/catalog/CatalogNode.h"
#include "core/util/DateComparison.h"

namespace vorn::engine {

namespace {

// The folder-view file that every folder may hold: it says nothing of the user's files.
const QString kFolderViewFileName = QStringLiteral(".DS_Store");

// The catalog's node at a path below node, without making nodes on the way.
const CatalogNode* knownNodeBelow(const CatalogNode& node, const QStringList& components) {
    const CatalogNode* at = &node;
    for (const QString& name : components) {
        at = at->knownChild(name);
        if (!at) return nullptr;
    }
    return at;
}

} // namespace

Result<bool> holdsUnknownDescendant(const CatalogNode& folderNode, const CopyFacts& folder,
                                    std::optional<quint64> changedBeyond,
                                    const DescendantWalker& walk) {
    bool found = false;
    const DescendantVisitor visit = [&](const QStringList& components,
                                        const CopyFacts& descendant) {
        if (components.last() == kFolderViewFileName) return true;
        const CatalogNode* known = knownNodeBelow(folderNode, components);
        if (!known || !known->modDate().isValid())
            found = true;
        else if (changedBeyond && descendant.hasComparableDate() &&
                 compareWithSlop(descendant.modDate, known->modDate(), *changedBeyond) > 0)
            found = true;
        return !found;
    };
    const Status walked = walk ? walk(folder, visit) : walkFolderDescendants(folder.path(), visit);
    if (!walked) return walked.error();
    return found;
}

} // namespace vorn::engine
