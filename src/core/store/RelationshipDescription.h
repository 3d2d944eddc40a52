#pragma once

#include <QString>

namespace vorn::store {

// What deleting an object does to the objects it points at through one relationship.
enum class DeleteRule {
    NoAction, // leave the other side as it is (it may then point at a deleted object)
    Nullify,  // remove the deleted object from the other side
    Cascade,  // delete the objects on the other side too
    Deny,     // refuse the save while the relationship is not empty
};

// One relationship as a model declares it. Both sides of a pair name each other in inverseName.
struct RelationshipDescription {
    QString name;
    QString destinationEntity;
    bool toMany = false;
    QString inverseName = {};
    DeleteRule deleteRule = DeleteRule::Nullify;
    // A non-optional to-one must be set when the object is saved.
    bool optional = true;
};

} // namespace vorn::store
