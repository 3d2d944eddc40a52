#pragma once

#include <QVariant>

#include <optional>

namespace vorn::logs {

// The "Root" detail of an event as a details file holds it: a number is the index of a root
// among the script's roots, anything else stands for the archive.
struct RootDetail {
    enum class Kind { Archive, Index, Damaged };
    Kind kind = Kind::Archive;
    int index = 0; // for Index: at least 0, and its count from one (index + 1) fits an int
};

// Reads the detail. A number no root can have (negative, fractional, or past what an int counts
// to) comes from a damaged file: Damaged, never an index.
RootDetail rootDetail(const QVariant& detail);

} // namespace vorn::logs
