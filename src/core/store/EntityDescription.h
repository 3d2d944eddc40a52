#pragma once

#include "core/store/AttributeDescription.h"
#include "core/store/RelationshipDescription.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vorn::store {

// One entity as a model declares it. A sub-entity names its parent and inherits every
// attribute and relationship; an abstract entity can't be inserted.
struct EntityDescription {
    QString name;
    QString parentName = {};
    bool abstract = false;
    std::vector<AttributeDescription> attributes = {};
    std::vector<RelationshipDescription> relationships = {};
    // Indexes of the entity's table besides those every table gets, each over these stored
    // attributes or to-one key columns in this order (a lookup by parent and name).
    std::vector<QStringList> indexes = {};
};

} // namespace vorn::store
