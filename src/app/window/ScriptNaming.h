#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn::app {

// The name a new script takes among the listed ones: "Untitled N" with N one past the largest
// number of an "Untitled N" listed (2 when only "Untitled" is), or none when no listed name
// begins with "Untitled" (the new script keeps the name it was made with).
std::optional<QString> nameForNewScript(const QStringList& listedNames);

} // namespace vorn::app
