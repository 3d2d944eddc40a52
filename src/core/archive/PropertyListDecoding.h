#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QVariant>

namespace vorn::archive {

// Deepest nesting of arrays and dictionaries a decoded property list may have.
inline constexpr int kMaxPlistDepth = 64;

// The value of a property list in the binary format ("bplist00"), the inverse of
// binaryPlistFromVariant: strings, booleans, integers, reals, dates (QDateTime in UTC), data
// (QByteArray), lists (QVariantList) and string-keyed dictionaries (QVariantMap). A damaged
// list, nesting deeper than kMaxPlistDepth, a dictionary key that is not a string, or more
// decoded values than the input can honestly hold (shared references multiplying) is a
// corrupt-archive error, never a crash.
Result<QVariant> variantFromBinaryPlist(const QByteArray& bytes);

} // namespace vorn::archive
