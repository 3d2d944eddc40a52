#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

namespace vorn::archive {

// The system's own error code for a value that has no property-list form.
inline constexpr int kNotAPropertyListCode = 9;

// A property list in the binary format ("bplist00") with the value as its root: strings,
// booleans, integers, reals, dates (QDateTime), data (QByteArray), lists and string-keyed maps
// of these. Anything else (a null, an invalid date, an error object, another type) has no
// property-list form and fails, naming the offending type.
Result<QByteArray> binaryPlistFromVariant(const QVariant& value);
Result<QByteArray> binaryPlistFromMap(const QVariantMap& map);

} // namespace vorn::archive
