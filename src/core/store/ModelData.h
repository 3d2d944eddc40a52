#pragma once

#include "core/store/Entity.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace vorn::store {

// The immutable, shared part of a Model: entities with every reference resolved.
struct ModelData {
    QString name;
    std::vector<std::unique_ptr<Entity>> entityStorage;
    std::vector<std::unique_ptr<Attribute>> attributeStorage;
    std::vector<std::unique_ptr<Relationship>> relationshipStorage;
    std::vector<const Entity*> entities;
    std::vector<const Entity*> roots;
    QHash<QString, const Entity*> byName;

    // Builds from declarations; raises InternalErrorException on a model that contradicts itself.
    static std::shared_ptr<const ModelData> build(const QString& name,
                                                  const std::vector<EntityDescription>& declared);

private:
    static void link(ModelData& data, Entity* entity, const EntityDescription& description,
                     const QHash<QString, const EntityDescription*>& declared,
                     QSet<QString>& linking, QHash<QString, Entity*>& linked);
};

} // namespace vorn::store
