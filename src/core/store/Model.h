#pragma once

#include "core/store/Entity.h"
#include "core/store/EntityDescription.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vorn::store {

class ManagedObject;
struct ModelData;

// Makes the C++ object for one entity's rows.
using ObjectFactory = std::function<ManagedObject*()>;

// A named set of entities ("Scripts_v7", "Monitor_v1"). The entities are fixed when the model
// is built and shared by every copy; the classes objects are made of belong to each copy, so
// each program (and each migration) sets its own on the copy it opens stores with.
class Model {
public:
    Model() = default;

    // Resolves parents, inherited properties, destinations and inverses. A model that
    // contradicts itself is a programming error: raises InternalErrorException naming it.
    static Model build(const QString& name, const std::vector<EntityDescription>& entities);

    bool isValid() const { return data_ != nullptr; }
    const QString& name() const;
    // Entities in declaration order.
    const std::vector<const Entity*>& entities() const;
    const Entity* entity(QStringView name) const;
    // The entity, or InternalErrorException: for names the caller knows are in the model.
    const Entity& requireEntity(QStringView name) const;
    // Top entities of the inheritance trees: one table each.
    const std::vector<const Entity*>& rootEntities() const;

    // The class of an entity's objects. An entity without a class of its own takes its
    // nearest ancestor's; with none at all its objects are plain ManagedObject.
    void setClass(const QString& entityName, ObjectFactory factory);
    template <typename T> void setClass(const QString& entityName) {
        setClass(entityName, [] { return static_cast<ManagedObject*>(new T()); });
    }
    // Every entity back to plain ManagedObject (migrations copy values without class code).
    void clearClasses();
    // A new, unattached object of the entity's class.
    ManagedObject* makeObject(const Entity& entity) const;

    // Same entities (the classes may differ).
    bool sameEntities(const Model& other) const { return data_ == other.data_; }

private:
    std::shared_ptr<const ModelData> data_;
    QHash<const Entity*, ObjectFactory> classes_;
};

} // namespace vorn::store
