#pragma once

#include <QString>
#include <QtGlobal>

namespace vorn {

class CatalogNode;
class Item;

// What an item tree needs of the script it was scanned from. The script outlives its tree.
class ItemScript {
public:
    virtual ~ItemScript() = default;

    virtual QString name() const = 0;
    // The number of roots as the script counts them; a tree refuses more than 255.
    virtual quint16 rootCount() const = 0;
    // The top of the previous run's catalog.
    virtual CatalogNode& rootCatalogNode() = 0;
    // How many preview items the current filter hides.
    virtual quint32 numPreviewItemsHidden() const { return 0; }
    // Fills an item's own statistics (sizes and counts) from its action and objects. The
    // scanner provides it; without one an item's statistics stay at zero.
    virtual void calculateStatistics(Item& /*item*/) {}
};

} // namespace vorn
