#pragma once

#include <QString>

#include <optional>

namespace vorn::model {

class Root;

// The password of a disk-image or network-volume root, kept scrambled in "passwordData".
// None when none is stored (or the stored bytes are no text).
std::optional<QString> storedRootPassword(const Root& root);
void storeRootPassword(Root& root, const std::optional<QString>& password);

} // namespace vorn::model
