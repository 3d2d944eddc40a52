/*
 * Builds catalog trees whose names, dates and shape depend only on the requested fanout, counts
 * their nodes, and compares two trees down to the first difference. All three functions walk with
 * an explicit stack of pending nodes instead of recursion, so depth costs heap and not call stack.
 * The builder holds node pointers while siblings are still being added, and so relies on children
 * staying at their address.
 */
#pragma once

#include "core/catalog/CatalogNode.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// Catalog trees for tests: a deterministic tree of a chosen shape, and a comparison that names
// the first difference.
namespace vorn::test {

// Levels of children under the root, each node with `fanout[level]` children. Names mix plain
// and non-ASCII text; every third node has no date.
inline std::unique_ptr<CatalogNode> makeCatalogTree(const std::vector<int>& fanout) {
    auto root = std::make_unique<CatalogNode>();
    root->setModDate(QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC));
    std::vector<std::pair<CatalogNode*, int>> pending{{root.get(), 0}};
    qint64 serial = 0;
    while (!pending.empty()) {
        // The pair is copied out, so node and level stay valid after the pop.
        auto [node, level] = pending.back();
        pending.pop_back();
        // Nodes at this level are leaves. A fanout of {2, 3} gives the root, 2 children and 6
        // grandchildren, 9 nodes in all.
        if (level >= int(fanout.size())) continue;
        for (int i = 0; i < fanout[std::size_t(level)]; ++i) {
            // Runs on across the whole tree from 1, so names and dates vary between branches,
            // while the index i keeps siblings' names distinct.
            ++serial;
            const QString name = (serial % 5 == 0) ? QStringLiteral("Ünïcode ✓ %1").arg(i)
                                                   : QStringLiteral("item %1").arg(i);
            CatalogNode& child = node->childWithName(name);
            if (serial % 3 != 0)
                child.setModDate(
                    QDateTime::fromMSecsSinceEpoch(1'500'000'000'000 + serial * 1001, Qt::UTC));
            pending.push_back({&child, level + 1});
        }
    }
    return root;
}

inline std::size_t countCatalogNodes(const CatalogNode& root) {
    std::size_t count = 0;
    std::vector<const CatalogNode*> pending{&root};
    while (!pending.empty()) {
        const CatalogNode* node = pending.back();
        pending.pop_back();
        ++count;
        // A node that never had children gives null here, which must not be dereferenced.
        if (node->children())
            for (const CatalogChildren::Entry& child : *node->children())
                pending.push_back(&child.node());
    }
    return count;
}

// Empty when equal, else the path of the first difference found.
inline QString firstCatalogDifference(const CatalogNode& a, const CatalogNode& b) {
    std::vector<std::pair<std::pair<const CatalogNode*, const CatalogNode*>, QString>> pending{
        {{&a, &b}, QStringLiteral("/")}};
    while (!pending.empty()) {
        auto [nodes, path] = pending.back();
        pending.pop_back();
        const auto [x, y] = nodes;
        // Validity is compared on its own too, so a missing date can't pass for a present one.
        if (x->modDate() != y->modDate() || x->modDate().isValid() != y->modDate().isValid())
            return path + QStringLiteral(" (date)");
        const std::size_t xn = x->children() ? x->children()->size() : 0;
        const std::size_t yn = y->children() ? y->children()->size() : 0;
        // With equal counts and unique names, finding each child of x in y is enough; y needs no
        // walk of its own. A null container and an empty one both count as 0.
        if (xn != yn) return path + QStringLiteral(" (children)");
        if (xn == 0) continue;
        for (const CatalogChildren::Entry& child : *x->children()) {
            const QString name = child.name();
            const CatalogNode* other = y->children()->find(name);
            if (!other) return path + name + QStringLiteral(" (missing)");
            pending.push_back({{&child.node(), other}, path + name + QLatin1Char('/')});
        }
    }
    return {};
}

} // namespace vorn::test
