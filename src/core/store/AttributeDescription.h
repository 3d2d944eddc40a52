#pragma once

#include "core/store/AttributeType.h"

#include <QString>
#include <QVariant>

namespace vorn::store {

// One attribute as a model declares it.
struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::String;
    // Given to every new object; an invalid QVariant means null.
    QVariant defaultValue = {};
    // A non-optional attribute must hold a value when the object is saved.
    bool optional = true;
    // Kept in memory only: no column, never saved, reset on refresh.
    bool transient = false;
};

} // namespace vorn::store
