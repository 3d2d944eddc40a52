#pragma once

#include "core/catalog/CatalogChildren.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

// One node of a script's catalog: the modification date remembered for an item at the end of
// the last run that handled it, and the nodes of its children by name. The tree mirrors the
// scan tree and lives from one run to the next in the catalog file.
class CatalogNode {
public:
    // A child's node lives in its entry, which stays where it is as others come and go.
    using Children = CatalogChildren;

    CatalogNode() = default;
    ~CatalogNode();
    CatalogNode(const CatalogNode&) = delete;
    CatalogNode& operator=(const CatalogNode&) = delete;

    // An invalid date means none.
    const QDateTime& modDate() const { return modDate_; }
    void setModDate(const QDateTime& date);

    // The child of that name, made (empty) and added when there is none.
    CatalogNode& childWithName(const QString& name);
    // Room for count children in all, so that adding them finds it ready; the node then has
    // children, if none yet.
    void reserveChildren(std::size_t count);
    // A tree being read from its file is as it was: its date and children are set without
    // counting a change, which would also make the threads reading it wait on one another. A
    // child that is there already gives null.
    void setReadModDate(const QDateTime& date) { modDate_ = date; }
    CatalogNode* addReadChild(QStringView name);
    CatalogNode* addReadChild(QLatin1StringView name);
    // The child of that name, or null when there is none; nothing is made.
    CatalogNode* knownChild(const QString& name) const;

    // Removes every child whose name is not in names; without children, does nothing.
    void removeChildrenNotNamed(const std::vector<QString>& names);

    // The children, or null when none were ever asked for.
    const Children* children() const { return children_.get(); }

    // Moves on with every change to any node of any tree (a date that differs, a child made or
    // removed): a tree whose count is where it was when it was read or written is unchanged.
    static std::uint64_t changeCount() { return changes_.load(std::memory_order_relaxed); }

private:
    static void noteChange() { changes_.fetch_add(1, std::memory_order_relaxed); }

    static inline std::atomic<std::uint64_t> changes_{0};
    QDateTime modDate_;
    std::unique_ptr<Children> children_;
};

} // namespace vorn
