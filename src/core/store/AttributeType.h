#pragma once

#include <QString>

namespace vorn::store {

// The kinds of value an attribute holds, and how each is kept in SQLite.
enum class AttributeType {
    String, // TEXT
    Bool,   // INTEGER 0 or 1
    Int16,  // INTEGER
    Int32,  // INTEGER
    Int64,  // INTEGER
    UInt16, // INTEGER
    UInt32, // INTEGER
    UInt64, // INTEGER (values above 2^63-1 kept as their two's-complement bit pattern)
    Double, // REAL
    Date,   // REAL: seconds since 1970-01-01 UTC
    Binary, // BLOB
};

// The type's name as docs/store-format.md writes it ("int32", "date", ...).
QString attributeTypeName(AttributeType type);

} // namespace vorn::store
