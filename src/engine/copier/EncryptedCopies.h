#pragma once

#include "core/util/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct evp_cipher_ctx_st;

namespace vorn::copier {

// An encrypted copy is the source's data encrypted as a whole with AES-128 in CBC mode with
// PKCS#7 padding and a zero IV, under a key derived from the script's password; there is no
// header, so the format is exactly what the cipher gives. Metadata is never encrypted.
inline constexpr std::string_view kEncryptedExtension = "vornencrypted";
inline constexpr std::string_view kEncryptedSuffix = ".vornencrypted";
inline constexpr std::string_view kKeySalt = "plumWick";
inline constexpr int kKeyIterations = 1000;
inline constexpr size_t kCipherBlockSize = 16;

// The name an encrypted copy is stored under, and the plain name of an encrypted copy (the
// suffix dropped when the name has it and is longer than it).
std::string encryptedName(std::string_view name);
std::string decryptedName(std::string_view name);

// n > 0 bytes encrypt to the next multiple of the block above n; nothing stays nothing.
uint64_t encryptedSize(uint64_t plainSize);

// PBKDF2 with HMAC-SHA1 over the password's UTF-8 bytes and the fixed salt.
using CopyKey = std::array<unsigned char, 16>;
Result<CopyKey> deriveCopyKey(std::string_view password);

enum class CipherDirection { Encrypt, Decrypt };

// The staged cipher of one file's data: chunks go in, whatever the cipher gives comes out, and
// the last chunk also runs the final step (adding the padding, or checking and removing it).
// Every failure is kCryptFailedErr, and the failing step's name and the library's reason are
// written to standard error.
class ForkCipher {
public:
    static Result<ForkCipher> start(std::string_view password, CipherDirection direction);
    ForkCipher(ForkCipher&& other) noexcept;
    ForkCipher& operator=(ForkCipher&& other) noexcept;
    ForkCipher(const ForkCipher&) = delete;
    ForkCipher& operator=(const ForkCipher&) = delete;
    ~ForkCipher();

    // `out` must hold `size` + CopyBuffers::kCipherSlack bytes. Answers the bytes written.
    Result<size_t> process(const char* in, size_t size, bool last, char* out);

private:
    void releaseContext();
    ForkCipher(evp_cipher_ctx_st* context, CipherDirection direction)
        : context_(context), direction_(direction) {}
    evp_cipher_ctx_st* context_ = nullptr;
    CipherDirection direction_ = CipherDirection::Encrypt;
};

} // namespace vorn::copier
