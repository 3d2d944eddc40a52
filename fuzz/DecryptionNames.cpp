// The names an encrypted copy decrypts to: whatever name a folder holds gives a name that fits
// NAME_MAX, cut between two characters, and a free one is found however many are taken.

#include "app/decryption/DecryptionNames.h"
#include "engine/copier/EncryptedCopies.h"

#include <QString>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vorn;

namespace {

bool isUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
           QByteArray(text.data(), qsizetype(text.size()));
}

void require(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte says how many names the folder has taken; the rest is the name, as a
    // directory entry can hold it (no '/', no NUL, at most NAME_MAX bytes).
    const unsigned takenCount = data[0];
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    if (name.empty() || name.size() > NAME_MAX || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return 0;
    const bool wellFormed = isUtf8(name);

    unsigned asked = 0;
    const std::string free =
        app::freeDecryptedName(name, [&](const std::string&) { return asked++ < takenCount; });
    require(!free.empty() && free.size() <= NAME_MAX);
    require(!wellFormed || isUtf8(free));

    const std::string cut = app::nameWithinNameMax(name);
    require(cut.size() <= NAME_MAX && (!wellFormed || isUtf8(cut)));
    (void)copier::decryptedName(copier::encryptedName(name));
    return 0;
}
