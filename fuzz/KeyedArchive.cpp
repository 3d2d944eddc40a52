// Keyed archives: the unarchiver's generic decoding (what the details records' errors and the
// application's archived values go through) and the error archive.

#include "FuzzSupport.h"

#include "core/archive/ErrorArchive.h"
#include "core/archive/KeyedUnarchiver.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (Result<archive::UnarchivedError> error = archive::unarchiveError(bytes))
        (void)error->error.toString();

    Result<archive::KeyedUnarchiver> unarchiver = archive::KeyedUnarchiver::open(bytes);
    if (!unarchiver) return 0;
    const archive::Uid root = unarchiver->rootUid();
    (void)unarchiver->decodeValue(root);
    (void)unarchiver->decodeString(root);
    (void)unarchiver->decodeDate(root);
    (void)unarchiver->decodeError(root);
    if (Result<archive::KeyedObjectView> object = unarchiver->keyedObject(root)) {
        (void)object->isKindOf("NSObject");
        (void)object->integerMember("NSCode");
        (void)object->realMember("NS.time");
        (void)object->referenceArrayMember("NS.objects");
    }
    return 0;
}
