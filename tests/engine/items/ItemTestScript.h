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
class ItemTestScript : public ItemScript {
public:
    explicit ItemTestScript(quint16 roots, QString name = QStringLiteral("Script")) : roots_(roots), name_(name) {}
    QString name() const override { return name_; }
    quint16 rootCount() const override { return roots_; }
    CatalogNode& rootCatalogNode() override { return catalog_; }
    void calculateStatistics(Item& item) override {
        if (calculate) calculate(item);
    }

    std::function<void(Item&)> calculate;

private:
    quint16 roots_;
    QString name_;
    CatalogNode catalog_;
};

// An object that is there (with empty attributes) or not.
class PresentItem : public ConcreteItem {
public:
    const fs::ItemAttributes* attributes() const override { return &attributes_; }

private:
    fs::ItemAttributes attributes_;
};

} // namespace vorn::test
