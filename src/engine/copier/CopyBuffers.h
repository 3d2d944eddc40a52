#pragma once

#include <cstddef>

namespace vorn::copier {

// The copy buffer: 8 MB, made once per thread on first need and kept, so that copying many
// files allocates nothing. Encryption and decryption also need an output buffer a little
// larger than a chunk (the cipher may hand back up to two blocks more than it was given).
class CopyBuffers {
public:
    static constexpr size_t kChunkSize = 0x800000;
    static constexpr size_t kCipherSlack = 32;

    // Null when the memory can't be had.
    static char* chunk();
    static char* cipherOutput();
};

} // namespace vorn::copier
