#pragma once

#include <QString>

#include <optional>

namespace vorn::model {
class Root;
}

namespace vorn::engine {

// Why a root can't be taken as it is stored: a text of it, or of a root inside it (a path, a
// name, a volume name, a server's address), holds a NUL. The system reads a path only up to its
// first NUL, so such a root would lead somewhere other than where it says; it is malformed.
// None when every text is whole.
std::optional<QString> malformedRootText(const model::Root& root);

} // namespace vorn::engine
