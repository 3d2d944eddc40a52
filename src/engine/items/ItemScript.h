#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace vorn {
class CatalogNode;
}

namespace vorn::engine {

class Item;

// What an item tree needs of the script it was scanned from. The script outlives its tree.
class ItemScript {
public:
    virtual ~ItemScript() = default;

    virtual QString name() const = 0;
    virtual QString uuid() const = 0;
    // The archive's description and the path it was last seen at; empty without an archive.
    virtual QString archiveDescription() const { return {}; }
    virtual QString archiveLastSeenPath() const { return {}; }
    // The number of roots as the script counts them; a tree refuses more than 255.
    virtual quint16 rootCount() const = 0;
    // The top of the previous run's catalog.
    virtual CatalogNode& rootCatalogNode() = 0;
    // Whether the top of the catalog remembers this date; a script may know without reading
    // the rest of the catalog.
    virtual bool rootCatalogDateIs(const QDateTime& date);
    // Changes whenever the script starts a new tree, so that nothing holding on to an old tree's
    // items takes a new tree for the old one, even when its top reuses the old address.
    virtual quint64 treeSerial() const { return 0; }
    // How many preview items the current filter hides.
    virtual quint32 numPreviewItemsHidden() const { return 0; }
    // Fills an item's own statistics (sizes and counts) from its action and objects. The
    // scanner provides it; without one an item's statistics stay at zero.
    virtual void calculateStatistics(Item& /*item*/) {}
    // Whether the items of its trees keep sizes (per root, archived and to be moved). A tree
    // without them takes a few bytes less an item; its sizes read as zero and setting them does
    // nothing. Only an application looks at them.
    virtual bool keepsSizes() const { return true; }
};

} // namespace vorn::engine
