#pragma once

#include "core/catalog/CatalogNode.h"
#include "engine/items/ItemScript.h"

// A two-root script that only owns its catalog, for benchmarks of item trees.
class BenchItemScript : public vorn::engine::ItemScript {
public:
    QString name() const override { return QStringLiteral("Bench"); }
    QString uuid() const override { return QStringLiteral("0B5E7D2A-1C3F-4A6B-9D8E-7F6A5B4C3D2E"); }
    quint16 rootCount() const override { return 2; }
    vorn::CatalogNode& rootCatalogNode() override { return catalog_; }

private:
    vorn::CatalogNode catalog_;
};
