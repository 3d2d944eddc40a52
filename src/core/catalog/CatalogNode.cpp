/*
 * Keeps a node's date and its children, which are allocated only when first asked for. Setting a
 * different date, making a child by childWithName or removing children moves the shared change
 * count on; the calls used while reading a tree leave it alone.
 */
#include "core/catalog/CatalogNode.h"

#include <QSet>

#include <vector>

namespace vorn {

CatalogNode::~CatalogNode() {
    // Tear the subtree down with a work list: a recursive destructor could exhaust the stack on
    // a very deep tree.
    if (!children_) return;
    std::vector<std::unique_ptr<Children>> pending;
    pending.push_back(std::move(children_));
    while (!pending.empty()) {
        // Taken off the list before the loop adds to it. When this level is freed at the end of
        // the pass, its nodes have given up their children, so their destructors return at once.
        std::unique_ptr<Children> level = std::move(pending.back());
        pending.pop_back();
        for (CatalogChildren::Entry& entry : *level)
            if (entry.node().children_) pending.push_back(std::move(entry.node().children_));
    }
}

void CatalogNode::setModDate(const QDateTime& date) {
    if (date == modDate_) return;
    modDate_ = date;
    noteChange();
}

CatalogNode& CatalogNode::childWithName(const QString& name) {
    if (!children_) children_ = std::make_unique<Children>();
    const auto [node, made] = children_->tryEmplace(name);
    if (made) noteChange();
    return *node;
}

// Null for a name already there lets the reader report a duplicate; the child that has it is left
// as it was.
CatalogNode* CatalogNode::addReadChild(QStringView name) {
    if (!children_) children_ = std::make_unique<Children>();
    const auto [node, made] = children_->tryEmplace(name);
    return made ? node : nullptr;
}

CatalogNode* CatalogNode::addReadChild(QLatin1StringView name) {
    if (!children_) children_ = std::make_unique<Children>();
    const auto [node, made] = children_->tryEmplace(name);
    return made ? node : nullptr;
}

void CatalogNode::reserveChildren(std::size_t count) {
    if (!children_) children_ = std::make_unique<Children>();
    children_->reserve(count);
}

CatalogNode* CatalogNode::knownChild(const QString& name) const {
    return children_ ? children_->find(name) : nullptr;
}

void CatalogNode::removeChildrenNotNamed(const std::vector<QString>& names) {
    if (!children_) return;
    // A set, so that each child costs one lookup rather than a pass over names. Empty names remove
    // every child, and however many go, one change is counted.
    const QSet<QString> kept(names.begin(), names.end());
    if (children_->eraseIf([&kept](const CatalogChildren::Entry& entry) {
            return !kept.contains(entry.name());
        }) > 0)
        noteChange();
}

} // namespace vorn
