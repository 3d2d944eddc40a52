/*
 * Lets item trees be built and asked about without a real script behind them. ItemTestScript
 * answers from the values given at construction and from public fields that a test can change
 * between calls, while PresentItem keeps its attributes in memory. Because the interface is
 * answered live, a changed field takes effect at the next question an item asks.
 */
#pragma once

#include "core/catalog/CatalogNode.h"
#include "core/fs/ItemAttributes.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/items/ItemScript.h"

#include <functional>
#include <memory>

namespace vorn::test {

// A script with a fixed number of roots and its own catalog.
class ItemTestScript : public engine::ItemScript {
public:
    explicit ItemTestScript(quint16 roots, QString name = QStringLiteral("Script"))
        : roots_(roots), name_(name) {}
    QString name() const override { return name_; }
    QString uuid() const override { return QStringLiteral("6F9A1C2E-3B4D-4E5F-8A7B-9C0D1E2F3A4B"); }
    QString archiveDescription() const override { return archive; }
    QString archiveLastSeenPath() const override { return archivePath; }
    quint16 rootCount() const override { return roots_; }
    quint64 treeSerial() const override { return serial; }
    // Hands out the same node each time; the script owns it, so it is gone once the script is.
    CatalogNode& rootCatalogNode() override { return catalog_; }
    // Does nothing until a test sets the callback, as calling an empty std::function would throw.
    void calculateStatistics(engine::Item& item) override {
        if (calculate) calculate(item);
    }
    bool keepsSizes() const override { return sizes; }

    std::function<void(engine::Item&)> calculate;
    bool sizes = true;
    QString archive;
    QString archivePath;
    quint64 serial = 0;

private:
    quint16 roots_;
    QString name_;
    CatalogNode catalog_;
};

// An object that is there (with empty attributes, or those of a real object) or not.
class PresentItem : public engine::ConcreteItem {
public:
    PresentItem() = default;
    explicit PresentItem(fs::ItemAttributes attributes) : attributes_(std::move(attributes)) {}
    // Never null: a default-made item points to empty attributes, valid as long as the item lives.
    const fs::ItemAttributes* attributes() const override { return &attributes_; }

private:
    fs::ItemAttributes attributes_;
};

} // namespace vorn::test
