/*
 * Turns entity declarations into one graph that the copies of a Model share, and answers lookups
 * on it. ModelData::build works in passes that depend on each other: it links each entity after
 * its parent, lists them in declaration order, spreads them over their ancestors, then resolves
 * destinations and finally inverses. The links are raw pointers into storage that ModelData owns,
 * so they live as long as some Model holds the data. Classes sit outside the graph, in each Model,
 * keyed by entity pointer.
 */
#include "core/store/Model.h"

#include "core/store/ManagedObject.h"
#include "core/store/ModelData.h"
#include "core/util/InternalError.h"

#include <QSet>

namespace vorn::store {

namespace {

[[noreturn]] void modelError(const QString& model, const QString& what) {
    throw InternalErrorException(QStringLiteral("Model %1: %2").arg(model, what).toStdString());
}

bool isValidPropertyName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('_'));
}

} // namespace

std::shared_ptr<const ModelData> ModelData::build(const QString& name,
                                                  const std::vector<EntityDescription>& declared) {
    auto data = std::make_shared<ModelData>();
    data->name = name;
    QHash<QString, const EntityDescription*> byName;
    for (const EntityDescription& d : declared) {
        if (d.name.isEmpty() || d.name.startsWith(QLatin1Char('_')) ||
            d.name.startsWith(QLatin1String("vorn_")))
            modelError(name, QStringLiteral("invalid entity name \"%1\"").arg(d.name));
        if (byName.contains(d.name))
            modelError(name, QStringLiteral("entity %1 declared twice").arg(d.name));
        byName.insert(d.name, &d);
    }
    QHash<QString, Entity*> linked;
    QSet<QString> linking;
    for (const EntityDescription& d : declared) {
        // A child declared before its parent has already linked that parent through the recursion
        // in link(), so the parent must not get a second Entity here.
        if (linked.contains(d.name)) continue;
        auto entity = std::make_unique<Entity>();
        Entity* e = entity.get();
        // Moving the unique_ptr leaves the Entity where it is, so e stays valid even when link()
        // adds parents and the vector reallocates.
        data->entityStorage.push_back(std::move(entity));
        link(*data, e, d, byName, linking, linked);
    }
    // Declaration order for the public lists.
    for (const EntityDescription& d : declared) {
        Entity* e = linked.value(d.name);
        data->entities.push_back(e);
        data->byName.insert(e->name_, e);
        if (!e->parent_) data->roots.push_back(e);
    }
    for (const EntityDescription& d : declared) {
        Entity* e = linked.value(d.name);
        // Every ancestor gains the entity as a descendant, but only the direct parent gains it as
        // a sub-entity. With A above B above C, C joins the descendants of both B and A, but only
        // the sub-entities of B.
        for (const Entity* p = e->parent_; p; p = p->parent_) {
            if (p == e->parent_) const_cast<Entity*>(p)->subEntities_.push_back(e);
            const_cast<Entity*>(p)->selfAndDescendants_.push_back(e);
        }
    }
    // Resolve destinations and inverses.
    for (auto& r : data->relationshipStorage) {
        // Every destination is set before the next loop starts, because the inverse check there
        // also reads the destination of the other relationship, which may come later in storage.
        const Entity* destination = data->byName.value(r->destinationEntity);
        if (!destination)
            modelError(name, QStringLiteral("%1.%2 points at unknown entity %3")
                                 .arg(r->owner->name(), r->name, r->destinationEntity));
        r->destination = destination;
    }
    for (auto& r : data->relationshipStorage) {
        // A one-way relationship skips the checks below. If another relationship names it as
        // inverse, that one still fails, as the empty inverse name here doesn't match.
        if (r->inverseName.isEmpty()) continue;
        const Relationship* inverse = r->destination->relationship(r->inverseName);
        if (!inverse)
            modelError(name,
                       QStringLiteral("%1.%2: inverse %3.%4 doesn't exist")
                           .arg(r->owner->name(), r->name, r->destination->name(), r->inverseName));
        // Besides naming each other, r's owner and the entity the inverse points at must be on one
        // line of inheritance. If a base entity declares r and the inverse points at its child,
        // the pair passes; with two siblings it would fail.
        if (inverse->inverseName != r->name || !(r->owner->isKindOf(*inverse->destination) ||
                                                 inverse->destination->isKindOf(*r->owner)))
            modelError(name,
                       QStringLiteral("%1.%2 and %3.%4 don't name each other as inverses")
                           .arg(r->owner->name(), r->name, inverse->owner->name(), inverse->name));
        r->inverse = inverse;
    }
    // A column of a root table may be shared by same-named properties of sibling entities,
    // but not by an attribute and a relationship, nor by properties of different kinds.
    for (const Entity* root : data->roots) {
        // Collected over the whole tree: if one sibling has an attribute "size" and another a
        // relationship "size", the error is raised although neither entity has both.
        QHash<QString, QString> kinds;
        for (const Entity* e : root->selfAndDescendants()) {
            for (const Attribute* a : e->attributes()) {
                if (a->owner != e) continue;
                const QString kind = QStringLiteral("attribute");
                if (kinds.contains(a->name) && kinds.value(a->name) != kind)
                    modelError(
                        name,
                        QStringLiteral(
                            "property %1 of %2's tree is both an attribute and a relationship")
                            .arg(a->name, root->name()));
                kinds.insert(a->name, kind);
            }
            for (const Relationship* r : e->relationships()) {
                if (r->owner != e) continue;
                const QString kind = QStringLiteral("relationship");
                if (kinds.contains(r->name) && kinds.value(r->name) != kind)
                    modelError(
                        name,
                        QStringLiteral(
                            "property %1 of %2's tree is both an attribute and a relationship")
                            .arg(r->name, root->name()));
                kinds.insert(r->name, kind);
            }
        }
    }
    return data;
}

// Entities are linked parent-first so inherited properties come before declared ones.
void ModelData::link(ModelData& data, Entity* e, const EntityDescription& d,
                     const QHash<QString, const EntityDescription*>& declared,
                     QSet<QString>& linking, QHash<QString, Entity*>& linked) {
    // Catches a loop of parents. If A's parent is B and B's parent is A, linking A recurses into
    // B, which finds A not yet linked and recurses into A again, where its name is still in
    // linking.
    if (linking.contains(d.name))
        modelError(data.name, QStringLiteral("entity %1 inherits from itself").arg(d.name));
    linking.insert(d.name);
    e->name_ = d.name;
    e->abstract_ = d.abstract;
    const Entity* parent = nullptr;
    if (!d.parentName.isEmpty()) {
        const EntityDescription* pd = declared.value(d.parentName);
        if (!pd)
            modelError(data.name,
                       QStringLiteral("%1's parent %2 doesn't exist").arg(d.name, d.parentName));
        Entity* p = linked.value(d.parentName);
        if (!p) {
            auto entity = std::make_unique<Entity>();
            p = entity.get();
            data.entityStorage.push_back(std::move(entity));
            link(data, p, *pd, declared, linking, linked);
        }
        parent = p;
    }
    e->parent_ = parent;
    e->root_ = parent ? parent->root_ : e;
    e->selfAndDescendants_.push_back(e);
    if (parent) {
        // Copying the parent's lists first keeps each inherited property at the same slot in the
        // child, so a slot works for objects of either entity. If the parent has two attributes,
        // they use slots 0 and 1, and the child's first own attribute gets slot 2. The Attribute
        // itself is shared, and its owner stays the parent.
        e->attributes_ = parent->attributes_;
        e->relationships_ = parent->relationships_;
        e->attributeByName_ = parent->attributeByName_;
        e->relationshipByName_ = parent->relationshipByName_;
    }
    for (const AttributeDescription& ad : d.attributes) {
        if (!isValidPropertyName(ad.name))
            modelError(
                data.name,
                QStringLiteral("%1 has an invalid attribute name \"%2\"").arg(d.name, ad.name));
        if (e->hasProperty(ad.name))
            modelError(data.name, QStringLiteral("%1.%2 is declared twice").arg(d.name, ad.name));
        auto a = std::make_unique<Attribute>();
        static_cast<AttributeDescription&>(*a) = ad;
        a->owner = e;
        a->slot = int(e->attributes_.size());
        e->attributes_.push_back(a.get());
        e->attributeByName_.insert(qHash(QStringView(a->name)), a.get());
        data.attributeStorage.push_back(std::move(a));
    }
    for (const RelationshipDescription& rd : d.relationships) {
        if (!isValidPropertyName(rd.name))
            modelError(
                data.name,
                QStringLiteral("%1 has an invalid relationship name \"%2\"").arg(d.name, rd.name));
        if (e->hasProperty(rd.name))
            modelError(data.name, QStringLiteral("%1.%2 is declared twice").arg(d.name, rd.name));
        auto r = std::make_unique<Relationship>();
        static_cast<RelationshipDescription&>(*r) = rd;
        r->owner = e;
        r->slot = int(e->relationships_.size());
        e->relationships_.push_back(r.get());
        e->relationshipByName_.insert(qHash(QStringView(r->name)), r.get());
        data.relationshipStorage.push_back(std::move(r));
    }
    for (const QStringList& keys : d.indexes) {
        if (keys.isEmpty())
            modelError(data.name, QStringLiteral("%1 declares an index without keys").arg(d.name));
        for (const QString& key : keys) {
            const Attribute* a = e->attribute(key);
            const Relationship* r = e->relationship(key);
            // A key passes as a non-transient attribute or a to-one relationship, inherited ones
            // included. A transient attribute, a to-many or an unknown name raises the error.
            if ((a && a->transient) || (!a && (!r || r->toMany)))
                modelError(data.name,
                           QStringLiteral("%1's index names %2, which is no stored attribute or "
                                          "to-one")
                               .arg(d.name, key));
        }
    }
    e->indexes_ = d.indexes;
    e->attributeSlotCount_ = int(e->attributes_.size());
    e->relationshipSlotCount_ = int(e->relationships_.size());
    // Entered last, so a child that finds its parent in linked copies complete property lists.
    linked.insert(d.name, e);
    linking.remove(d.name);
}

Model Model::build(const QString& name, const std::vector<EntityDescription>& entities) {
    Model m;
    m.data_ = ModelData::build(name, entities);
    return m;
}

const QString& Model::name() const {
    static const QString empty;
    return data_ ? data_->name : empty;
}

const std::vector<const Entity*>& Model::entities() const {
    static const std::vector<const Entity*> none;
    return data_ ? data_->entities : none;
}

const std::vector<const Entity*>& Model::rootEntities() const {
    static const std::vector<const Entity*> none;
    return data_ ? data_->roots : none;
}

const Entity* Model::entity(QStringView name) const {
    if (!data_) return nullptr;
    // Compares in declaration order without building a QString from the view, so the cost grows
    // with the number of entities.
    for (const Entity* e : data_->entities)
        if (e->name() == name) return e;
    return nullptr;
}

const Entity& Model::requireEntity(QStringView name) const {
    const Entity* e = entity(name);
    if (!e)
        throw InternalErrorException(QStringLiteral("Model %1 has no entity %2")
                                         .arg(this->name(), name.toString())
                                         .toStdString());
    return *e;
}

void Model::setClass(const QString& entityName, ObjectFactory factory) {
    // Keyed by the entity's address, which is the same in all copies of the model. A class set
    // before copying goes along with the copy; one set afterwards stays in this copy.
    classes_.insert(&requireEntity(entityName), std::move(factory));
}

void Model::clearClasses() {
    classes_.clear();
}

ManagedObject* Model::makeObject(const Entity& entity) const {
    // With A above B above C and a class set for A alone, an object of C is looked up at C, then
    // B, then A, whose factory makes it. The caller owns the result.
    for (const Entity* e = &entity; e; e = e->parent()) {
        auto it = classes_.constFind(e);
        if (it != classes_.cend()) return (*it)();
    }
    return new ManagedObject();
}

} // namespace vorn::store
