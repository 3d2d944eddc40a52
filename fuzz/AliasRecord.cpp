// The settings import's alias records: the folders and actions of a package, each a record of
// tagged items whose lengths come from the file.

#include "app/import/VornAlias.h"

#include <cstddef>
#include <cstdint>

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const app::VornAlias alias(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)alias.recordedPath();
    return 0;
}
