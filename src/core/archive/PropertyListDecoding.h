#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>

namespace vorn::archive {

// Deepest nesting of arrays and dictionaries a decoded property list may have.
inline constexpr int kMaxPlistDepth = 64;

// What the values of a property list may take to decode: a few bytes of values for every byte of
// input (a reference of one byte becomes a value, a dictionary entry its key and value), with a
// floor for small lists.
inline constexpr std::uint64_t kPlistDecodeBudgetBase = 64u << 10;
inline constexpr std::uint64_t kPlistDecodeBudgetPerByte = 64;

// The value of a property list in the binary format ("bplist00"), the inverse of
// binaryPlistFromVariant: strings, booleans, integers, reals, dates (QDateTime in UTC), data
// (QByteArray), lists (QVariantList) and string-keyed dictionaries (QVariantMap). A string or
// data object that several references share is made once and shared by the values. A damaged
// list, nesting deeper than maxDepth, a dictionary key that is not a string, or values that take
// more than kPlistDecodeBudgetBase + kPlistDecodeBudgetPerByte bytes per byte of input is a
// corrupt-archive error, never a crash: the bytes are counted before the values are made.
Result<QVariant> variantFromBinaryPlist(const QByteArray& bytes, int maxDepth = kMaxPlistDepth);

} // namespace vorn::archive
