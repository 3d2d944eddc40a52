#include "app/decryption/DecryptionNames.h"

#include "engine/copier/EncryptedCopies.h"

#include <climits>

namespace vorn::app {

namespace {

// The longest prefix of `text` of at most `bytes` bytes that ends between two characters.
std::string_view prefixWithin(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

struct SplitName {
    std::string_view base;
    std::string_view extension; // with its dot; empty when none
};

// A leading dot marks a hidden name, not an extension.
SplitName split(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// The base, cut to make room, followed by the tail.
std::string fitted(std::string_view base, std::string_view tail) {
    if (tail.size() >= NAME_MAX) return std::string(prefixWithin(std::string(base) + std::string(tail), NAME_MAX));
    std::string name(prefixWithin(base, NAME_MAX - tail.size()));
    name += tail;
    return name;
}

} // namespace

std::string nameWithinNameMax(std::string_view name) {
    if (name.size() <= NAME_MAX) return std::string(name);
    const SplitName parts = split(name);
    return fitted(parts.base, parts.extension);
}

std::string freeDecryptedName(std::string_view encryptedName,
                              const std::function<bool(const std::string&)>& taken) {
    const std::string plain = copier::decryptedName(encryptedName);
    std::string candidate = nameWithinNameMax(plain);
    const SplitName parts = split(plain);
    for (unsigned n = 1; taken(candidate); ++n) {
        // Built by appending: GCC 12 at -O3 takes "-" + std::string for an overlapping copy.
        std::string suffix = "-";
        suffix += std::to_string(n);
        suffix += parts.extension;
        candidate = fitted(parts.base, suffix);
    }
    return candidate;
}

} // namespace vorn::app
