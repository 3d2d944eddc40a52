// Binary property lists: the decoder to values (details records, settings packages) and the
// lazy reader under the keyed archives, every object of the file asked for.

#include "FuzzSupport.h"

#include "core/archive/BinaryPlistReader.h"
#include "core/archive/PropertyListDecoding.h"
#include "core/archive/PropertyListEncoding.h"

#include <algorithm>

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (Result<QVariant> decoded = archive::variantFromBinaryPlist(bytes))
        (void)archive::binaryPlistFromVariant(*decoded);

    Result<archive::BinaryPlistReader> reader = archive::BinaryPlistReader::open(bytes);
    if (!reader) return 0;
    // Each object at most once: the reader is lazy, so this is what any walk of it can meet.
    const std::uint64_t count = std::min<std::uint64_t>(reader->objectCount(), 1u << 16);
    for (std::uint64_t ref = 0; ref < count; ++ref) {
        Result<archive::PlistObject> object = reader->object(ref);
        if (!object) continue;
        switch (object->type) {
        case archive::PlistType::String:
            (void)object->string();
            break;
        case archive::PlistType::Data:
            (void)object->data();
            break;
        case archive::PlistType::Array:
        case archive::PlistType::Set:
            for (std::uint64_t i = 0; i < object->count; ++i)
                (void)reader->object(object->member(i));
            break;
        case archive::PlistType::Dictionary:
            for (std::uint64_t i = 0; i < object->count; ++i) {
                (void)reader->object(object->key(i));
                (void)reader->object(object->value(i));
            }
            (void)reader->valueForKey(*object, "$top");
            break;
        default:
            break;
        }
    }
    return 0;
}
