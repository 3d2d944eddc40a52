#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vorn::app {

// The name an encrypted item decrypts to beside itself: its name without the ".vornencrypted"
// suffix, and while that is taken, the base followed by "-1", "-2"... and the extension
// ("report.pdf", then "report-1.pdf"). `taken` tells whether a name is in use. Every name
// answered fits NAME_MAX: the base is cut at a character boundary to make room.
std::string freeDecryptedName(std::string_view encryptedName,
                              const std::function<bool(const std::string&)>& taken);

// The name cut at a character boundary to at most NAME_MAX bytes, its extension kept where
// the base leaves room for it.
std::string nameWithinNameMax(std::string_view name);

} // namespace vorn::app
