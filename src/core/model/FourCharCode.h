#pragma once

#include <QString>

#include <optional>

namespace vorn::model {

// The type or creator code of exactly four Latin-1 characters, read as a big-endian number, as
// the criteria store it; none otherwise (a code 0 would match every file without one).
std::optional<quint32> fourCharCodeFromText(const QString& text);

} // namespace vorn::model
