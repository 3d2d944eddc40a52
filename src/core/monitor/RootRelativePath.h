#pragma once

#include <QList>
#include <QStringView>

#include <optional>

namespace vorn::monitor {

// The part of an absolute path below a root, without a leading "/": empty for the root itself
// (with or without a trailing "/"). Nothing when the path is not inside the root, which it is
// only on a path-component boundary: /A/BC is not inside /A/B.
std::optional<QStringView> pathBelowRoot(QStringView path, QStringView rootPath);

// The components of a relative path; empty ones (doubled or trailing slashes) are skipped.
QList<QStringView> pathComponents(QStringView relativePath);

} // namespace vorn::monitor
