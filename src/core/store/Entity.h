#pragma once

#include "core/store/EntityDescription.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace vorn::store {

class Entity;

// An attribute of a built model: its declaration plus where objects keep its value.
struct Attribute : AttributeDescription {
    const Entity* owner = nullptr; // the entity that declares it
    int slot = -1;                 // index among the attribute values of every entity that has it
};

// A relationship of a built model: its declaration resolved against the model.
struct Relationship : RelationshipDescription {
    const Entity* owner = nullptr;
    const Entity* destination = nullptr;
    const Relationship* inverse = nullptr; // nullptr when the model names no inverse
    int slot = -1; // index among the relationship values of the owner's kinds

    bool isToOne() const { return !toMany; }
    // A to-many whose inverse is also to-many (or that has no inverse) lives in a join table.
    bool isManyToMany() const { return toMany && (!inverse || inverse->toMany); }
};

// An entity of a built model, with everything inherited resolved. Entities live as long as
// their model; pointers to them are stable.
class Entity {
public:
    const QString& name() const { return name_; }
    bool isAbstract() const { return abstract_; }
    const Entity* parent() const { return parent_; }
    // The top of the inheritance chain: its table holds this entity's rows.
    const Entity* root() const { return root_; }
    // Direct sub-entities, in declaration order.
    const std::vector<const Entity*>& subEntities() const { return subEntities_; }
    // This entity and every entity below it.
    const std::vector<const Entity*>& selfAndDescendants() const { return selfAndDescendants_; }

    bool isKindOf(const Entity& other) const;
    bool isKindOf(QStringView entityName) const;

    // Every attribute and relationship, inherited ones first, in declaration order.
    const std::vector<const Attribute*>& attributes() const { return attributes_; }
    const std::vector<const Relationship*>& relationships() const { return relationships_; }
    // The indexes this entity declares (not inherited: every entity of a tree shares its table).
    const std::vector<QStringList>& indexes() const { return indexes_; }
    const Attribute* attribute(QStringView name) const;
    const Relationship* relationship(QStringView name) const;
    bool hasAttribute(QStringView name) const { return attribute(name) != nullptr; }
    bool hasRelationship(QStringView name) const { return relationship(name) != nullptr; }
    bool hasProperty(QStringView name) const { return hasAttribute(name) || hasRelationship(name); }

    // Slots needed by objects of this entity (attributes and relationships of the whole
    // inheritance tree share one numbering, so a slot means the same thing in every kind).
    int attributeSlotCount() const { return attributeSlotCount_; }
    int relationshipSlotCount() const { return relationshipSlotCount_; }

private:
    friend struct ModelData;
    QString name_;
    bool abstract_ = false;
    const Entity* parent_ = nullptr;
    const Entity* root_ = nullptr;
    std::vector<const Entity*> subEntities_;
    std::vector<const Entity*> selfAndDescendants_;
    std::vector<const Attribute*> attributes_;
    std::vector<const Relationship*> relationships_;
    std::vector<QStringList> indexes_;
    // Keyed by the name's hash so a lookup by QStringView allocates nothing.
    QMultiHash<size_t, const Attribute*> attributeByName_;
    QMultiHash<size_t, const Relationship*> relationshipByName_;
    int attributeSlotCount_ = 0;
    int relationshipSlotCount_ = 0;
};

} // namespace vorn::store
