#include "engine/copier/EncryptedCopies.h"

#include "engine/copier/CopierErrors.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <utility>

namespace vorn::copier {

namespace {
const QString kAttachLoc = QStringLiteral("5CE24FC2-AB46-4583-AD17-FD71ED56ECB0");
const QString kDeriveLoc = QStringLiteral("32325734-3050-4D8F-9155-F6D8F878B6AD");
const QString kInitLoc = QStringLiteral("298FC3F2-3AAA-4801-9F2C-2EE42B80480E");
const QString kEncryptLoc = QStringLiteral("A0AFBABB-017D-4897-A5DB-BD4B805E51F9");
const QString kDecryptLoc = QStringLiteral("5536C0F8-8590-493D-8759-6AA38BFD54FE");

// Reports a failed step on standard error and makes its error; the library's queue is emptied
// so that a later failure reports its own reason.
Error cryptFailure(const char* step, const QString& errorLoc) {
    char reason[256] = "unknown error";
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    std::fprintf(stderr, "%s: %s\n", step, reason);
    Error error = copierError(kCryptFailedErr, errorLoc);
    error.with(QStringLiteral("step"), QString::fromLatin1(step));
    error.with(QStringLiteral("reason"), QString::fromLatin1(reason));
    return error;
}

constexpr unsigned char kZeroIv[kCipherBlockSize] = {};
} // namespace

std::string encryptedName(std::string_view name) {
    std::string result(name);
    result += kEncryptedSuffix;
    return result;
}

std::string decryptedName(std::string_view name) {
    if (name.size() > kEncryptedSuffix.size() && name.ends_with(kEncryptedSuffix))
        name.remove_suffix(kEncryptedSuffix.size());
    return std::string(name);
}

uint64_t encryptedSize(uint64_t plainSize) {
    return plainSize == 0 ? 0 : (plainSize / kCipherBlockSize + 1) * kCipherBlockSize;
}

Result<CopyKey> deriveCopyKey(std::string_view password) {
    CopyKey key{};
    if (password.size() > size_t(INT_MAX) ||
        PKCS5_PBKDF2_HMAC_SHA1(password.data(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(kKeySalt.data()),
                               int(kKeySalt.size()), kKeyIterations, int(key.size()),
                               key.data()) != 1)
        return cryptFailure("DeriveKey", kDeriveLoc);
    return key;
}

Result<ForkCipher> ForkCipher::start(std::string_view password, CipherDirection direction) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return cryptFailure("Attach to CSP", kAttachLoc);
    ForkCipher cipher(context, direction);
    Result<CopyKey> key = deriveCopyKey(password);
    if (!key) return key.error();
    const int encrypting = direction == CipherDirection::Encrypt ? 1 : 0;
    const int started =
        EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, key->data(), kZeroIv, encrypting);
    OPENSSL_cleanse(key->data(), key->size());
    if (started != 1) return cryptFailure("cdsaStagedEncDecrInit", kInitLoc);
    return cipher;
}

ForkCipher::ForkCipher(ForkCipher&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), direction_(other.direction_) {}

ForkCipher& ForkCipher::operator=(ForkCipher&& other) noexcept {
    if (this != &other) {
        EVP_CIPHER_CTX_free(context_);
        context_ = std::exchange(other.context_, nullptr);
        direction_ = other.direction_;
    }
    return *this;
}

ForkCipher::~ForkCipher() {
    EVP_CIPHER_CTX_free(context_);
}

Result<size_t> ForkCipher::process(const char* in, size_t size, bool last, char* out) {
    const bool encrypting = direction_ == CipherDirection::Encrypt;
    const auto failure = [&] {
        return encrypting ? cryptFailure("cdsaStagedEncrypt", kEncryptLoc)
                          : cryptFailure("cdsaStagedDecrypt", kDecryptLoc);
    };
    auto* output = reinterpret_cast<unsigned char*>(out);
    int written = 0;
    if (size > 0) {
        if (size > size_t(INT_MAX - int(kCipherBlockSize)) ||
            EVP_CipherUpdate(context_, output, &written, reinterpret_cast<const unsigned char*>(in),
                             int(size)) != 1)
            return failure();
    }
    size_t total = size_t(written);
    if (last) {
        int finalBytes = 0;
        if (EVP_CipherFinal_ex(context_, output + total, &finalBytes) != 1) return failure();
        total += size_t(finalBytes);
    }
    return total;
}

} // namespace vorn::copier
