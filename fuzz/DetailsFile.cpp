// A run's details file: records of a 32-bit length and a binary property list, read at the
// offsets a run log names. Here every record is read in turn from the first, as the log window
// reads them for the items of a run, and at a few offsets no record starts at.

#include "FuzzSupport.h"

#include "logs/reader/DetailsFile.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    const QString path = fuzz::writeScratchFile(QStringLiteral("details/run-D"), fuzz::bytesOf(data, size));
    logs::DetailsFile details(path);
    // After the file's 4-byte magic number, each record follows the one before.
    std::uint64_t offset = 4;
    for (int records = 0; records < 64 && offset + 4 <= size; ++records) {
        (void)details.recordAt(offset);
        const std::uint64_t length = std::uint64_t(data[offset]) | std::uint64_t(data[offset + 1]) << 8 |
                                     std::uint64_t(data[offset + 2]) << 16 |
                                     std::uint64_t(data[offset + 3]) << 24;
        offset += 4 + length;
    }
    for (std::uint64_t at : {std::uint64_t(0), std::uint64_t(size / 2), std::uint64_t(size)})
        (void)details.recordAt(at);
    return 0;
}
