#include "core/catalog/CatalogNode.h"

#include <vector>

namespace vorn {

CatalogNode::~CatalogNode() {
    // Tear the subtree down with a work list: a recursive destructor could exhaust the stack on
    // a very deep tree.
    if (!children_) return;
    std::vector<std::unique_ptr<Children>> pending;
    pending.push_back(std::move(children_));
    while (!pending.empty()) {
        std::unique_ptr<Children> level = std::move(pending.back());
        pending.pop_back();
        for (auto& [name, child] : *level)
            if (child.children_) pending.push_back(std::move(child.children_));
    }
}

void CatalogNode::setModDate(const QDateTime& date) {
    if (date == modDate_) return;
    modDate_ = date;
    noteChange();
}

CatalogNode& CatalogNode::childWithName(const QString& name) {
    if (!children_) children_ = std::make_unique<Children>();
    const auto [entry, made] = children_->try_emplace(name);
    if (made) noteChange();
    return entry->second;
}

CatalogNode* CatalogNode::addReadChild(const QString& name) {
    if (!children_) children_ = std::make_unique<Children>();
    const auto [entry, made] = children_->try_emplace(name);
    return made ? &entry->second : nullptr;
}

void CatalogNode::reserveChildren(std::size_t count) {
    if (!children_) children_ = std::make_unique<Children>();
    children_->reserve(count);
}

CatalogNode* CatalogNode::knownChild(const QString& name) const {
    if (!children_) return nullptr;
    const auto found = children_->find(name);
    return found == children_->end() ? nullptr : &found->second;
}

void CatalogNode::removeChildrenNotNamed(const std::vector<QString>& names) {
    if (!children_) return;
    const QSet<QString> kept(names.begin(), names.end());
    if (std::erase_if(*children_,
                      [&kept](const auto& entry) { return !kept.contains(entry.first); }) > 0)
        noteChange();
}

} // namespace vorn
