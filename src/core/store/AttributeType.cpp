/*
 * Maps each attribute type to a fixed lower-case name. The switch has no default, so a compiler
 * can warn when a new enumerator has no case.
 */
#include "core/store/AttributeType.h"

namespace vorn::store {

QString attributeTypeName(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return QStringLiteral("string");
    case AttributeType::Bool:
        return QStringLiteral("bool");
    case AttributeType::Int16:
        return QStringLiteral("int16");
    case AttributeType::Int32:
        return QStringLiteral("int32");
    case AttributeType::Int64:
        return QStringLiteral("int64");
    case AttributeType::UInt16:
        return QStringLiteral("uint16");
    case AttributeType::UInt32:
        return QStringLiteral("uint32");
    case AttributeType::UInt64:
        return QStringLiteral("uint64");
    case AttributeType::Double:
        return QStringLiteral("double");
    case AttributeType::Date:
        return QStringLiteral("date");
    case AttributeType::Binary:
        return QStringLiteral("binary");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number,
    // since every case above returns.
    return QStringLiteral("unknown");
}

} // namespace vorn::store
