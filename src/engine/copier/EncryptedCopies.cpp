/*
 * Encrypts and decrypts copy data piece by piece with AES-128 in CBC mode, under a key derived
 * from a password, and works out the names and sizes of encrypted copies. A cipher is obtained
 * from start, fed through process in data order, and finished by one call with `last` set. Its
 * OpenSSL calls go through one process-wide table of function pointers, filled on first use.
 * Failures come back as errors with the step and reason attached, and are also printed to standard
 * error.
 */
#include "engine/copier/EncryptedCopies.h"

#include "core/util/LoadedLibrary.h"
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
const QString kLoadLoc = QStringLiteral("8E4B2D71-5C39-4A0F-B6E8-1D93F27A4C05");

// The cipher calls, reached through libcrypto loaded the first time a copy is encrypted or
// decrypted: linked into the programs, its thousands of relocations would be paid at every
// start of the engine, and most scripts encrypt nothing.
struct CryptoLibrary {
    // The signatures are written out by hand and must match the library's own: the compiler can't
    // check them against symbols looked up by name.
    unsigned long (*errGetError)() = nullptr;
    void (*errErrorStringN)(unsigned long, char*, size_t) = nullptr;
    void (*errClearError)() = nullptr;
    int (*pbkdf2HmacSha1)(const char*, int, const unsigned char*, int, int, int,
                          unsigned char*) = nullptr;
    EVP_CIPHER_CTX* (*cipherContextNew)() = nullptr;
    void (*cipherContextFree)(EVP_CIPHER_CTX*) = nullptr;
    const EVP_CIPHER* (*aes128Cbc)() = nullptr;
    int (*cipherInit)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*,
                      const unsigned char*, int) = nullptr;
    int (*cipherUpdate)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*,
                        int) = nullptr;
    int (*cipherFinal)(EVP_CIPHER_CTX*, unsigned char*, int*) = nullptr;
    void (*cleanse)(void*, size_t) = nullptr;
};

// Kept apart from cryptFailure, which needs the library's own error calls and so can't report that
// the library is missing.
Error loadFailure(const QString& reason) {
    std::fprintf(stderr, "Load libcrypto: %s\n", reason.toLocal8Bit().constData());
    Error error = copierError(kCryptFailedErr, kLoadLoc);
    error.with(QStringLiteral("step"), QStringLiteral("Load libcrypto"));
    error.with(QStringLiteral("reason"), reason);
    return error;
}

Result<CryptoLibrary> loadCrypto() {
    // By its soname: the one version of the interface this is written for.
    const LoadedLibrary library("libcrypto.so.3");
    if (!library.isValid()) return loadFailure(library.failure());
    CryptoLibrary crypto;
    // One missing symbol fails the whole load, so code holding a loaded table calls its pointers
    // without null checks.
    if (!library.find("ERR_get_error", crypto.errGetError) ||
        !library.find("ERR_error_string_n", crypto.errErrorStringN) ||
        !library.find("ERR_clear_error", crypto.errClearError) ||
        !library.find("PKCS5_PBKDF2_HMAC_SHA1", crypto.pbkdf2HmacSha1) ||
        !library.find("EVP_CIPHER_CTX_new", crypto.cipherContextNew) ||
        !library.find("EVP_CIPHER_CTX_free", crypto.cipherContextFree) ||
        !library.find("EVP_aes_128_cbc", crypto.aes128Cbc) ||
        !library.find("EVP_CipherInit_ex", crypto.cipherInit) ||
        !library.find("EVP_CipherUpdate", crypto.cipherUpdate) ||
        !library.find("EVP_CipherFinal_ex", crypto.cipherFinal) ||
        !library.find("OPENSSL_cleanse", crypto.cleanse))
        return loadFailure(QStringLiteral("libcrypto lacks a call the cipher makes"));
    return crypto;
}

// The library, loaded once for the whole process.
Result<const CryptoLibrary*> cryptoLibrary() {
    // A failed load is kept as well: later calls return the same error without trying again.
    // Initialization of a local static also makes the first call safe from several threads at
    // once.
    static const Result<CryptoLibrary> loaded = loadCrypto();
    if (!loaded) return loaded.error();
    return &loaded.value();
}

// Reports a failed step on standard error and makes its error; the library's queue is emptied
// so that a later failure reports its own reason.
Error cryptFailure(const CryptoLibrary& crypto, const char* step, const QString& errorLoc) {
    char reason[256] = "unknown error";
    // A code of 0 means the queue is empty, as when a size check failed before any library call;
    // the reason then stays "unknown error".
    if (const unsigned long code = crypto.errGetError())
        crypto.errErrorStringN(code, reason, sizeof reason);
    crypto.errClearError();
    std::fprintf(stderr, "%s: %s\n", step, reason);
    Error error = copierError(kCryptFailedErr, errorLoc);
    error.with(QStringLiteral("step"), QString::fromLatin1(step));
    error.with(QStringLiteral("reason"), QString::fromLatin1(reason));
    return error;
}

// Both directions start from this one vector, so process emits none with the data and
// encryptedSize counts no room for one.
constexpr unsigned char kZeroIv[kCipherBlockSize] = {};
} // namespace

std::string encryptedName(std::string_view name) {
    std::string result(name);
    result += kEncryptedSuffix;
    return result;
}

std::string decryptedName(std::string_view name) {
    // The name must be longer than the suffix, so a name that is only the suffix stays as it is
    // instead of becoming empty.
    if (name.size() > kEncryptedSuffix.size() && name.ends_with(kEncryptedSuffix))
        name.remove_suffix(kEncryptedSuffix.size());
    return std::string(name);
}

uint64_t encryptedSize(uint64_t plainSize) {
    // Padding adds 1 to 16 bytes, so a size already on a block boundary grows by a whole block: 15
    // gives 16, 16 gives 32, 20 gives 32. Empty input is counted as 0, where the formula alone
    // would give 16.
    return plainSize == 0 ? 0 : (plainSize / kCipherBlockSize + 1) * kCipherBlockSize;
}

// Salt, iteration count and key length all shape the key: changing one makes existing encrypted
// copies unreadable with their password. The caller receives the key in plain memory and has to
// wipe it, as start does.
Result<CopyKey> deriveCopyKey(std::string_view password) {
    Result<const CryptoLibrary*> loaded = cryptoLibrary();
    if (!loaded) return loaded.error();
    const CryptoLibrary& crypto = **loaded;
    CopyKey key{};
    // The length is checked first because the library takes it as an int.
    if (password.size() > size_t(INT_MAX) ||
        crypto.pbkdf2HmacSha1(password.data(), int(password.size()),
                              reinterpret_cast<const unsigned char*>(kKeySalt.data()),
                              int(kKeySalt.size()), kKeyIterations, int(key.size()),
                              key.data()) != 1)
        return cryptFailure(crypto, "DeriveKey", kDeriveLoc);
    return key;
}

Result<ForkCipher> ForkCipher::start(std::string_view password, CipherDirection direction) {
    Result<const CryptoLibrary*> loaded = cryptoLibrary();
    if (!loaded) return loaded.error();
    const CryptoLibrary& crypto = **loaded;
    EVP_CIPHER_CTX* context = crypto.cipherContextNew();
    if (!context) return cryptFailure(crypto, "Attach to CSP", kAttachLoc);
    // From here the object owns the context, so the error returns below free it through the
    // destructor.
    ForkCipher cipher(context, direction);
    Result<CopyKey> key = deriveCopyKey(password);
    if (!key) return key.error();
    const int encrypting = direction == CipherDirection::Encrypt ? 1 : 0;
    const int started = crypto.cipherInit(context, crypto.aes128Cbc(), nullptr, key->data(),
                                          kZeroIv, encrypting);
    // Wiped before the result is looked at, so the key is cleared whether or not the setup worked;
    // the context keeps what it needs.
    crypto.cleanse(key->data(), key->size());
    if (started != 1) return cryptFailure(crypto, "cdsaStagedEncDecrInit", kInitLoc);
    return cipher;
}

// The source is left with a null context, so just one object frees it; a moved-from cipher must
// not be given data.
ForkCipher::ForkCipher(ForkCipher&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), direction_(other.direction_) {}

ForkCipher& ForkCipher::operator=(ForkCipher&& other) noexcept {
    if (this != &other) {
        releaseContext();
        context_ = std::exchange(other.context_, nullptr);
        direction_ = other.direction_;
    }
    return *this;
}

ForkCipher::~ForkCipher() {
    releaseContext();
}

void ForkCipher::releaseContext() {
    // A context exists only once the library was loaded.
    if (context_) (*cryptoLibrary())->cipherContextFree(context_);
    context_ = nullptr;
}

// `out` needs room for `size` plus one block, since bytes held back from earlier calls can come
// out with this one. Encrypting 20 bytes in a single last call writes 16 in the update and 16 in
// the final step, 32 in all. Without `last` the result may be 0 while a block is still incomplete.
Result<size_t> ForkCipher::process(const char* in, size_t size, bool last, char* out) {
    const CryptoLibrary& crypto = **cryptoLibrary();
    const bool encrypting = direction_ == CipherDirection::Encrypt;
    const auto failure = [&] {
        return encrypting ? cryptFailure(crypto, "cdsaStagedEncrypt", kEncryptLoc)
                          : cryptFailure(crypto, "cdsaStagedDecrypt", kDecryptLoc);
    };
    auto* output = reinterpret_cast<unsigned char*>(out);
    int written = 0;
    if (size > 0) {
        // The margin of one block keeps the count of written bytes within an int.
        if (size > size_t(INT_MAX - int(kCipherBlockSize)) ||
            crypto.cipherUpdate(context_, output, &written,
                                reinterpret_cast<const unsigned char*>(in), int(size)) != 1)
            return failure();
    }
    size_t total = size_t(written);
    if (last) {
        int finalBytes = 0;
        // Encrypting writes the padded last block here. Decrypting checks and strips the padding,
        // so truncated data, and usually a wrong password, is noticed only now, after earlier
        // output has already been handed out.
        if (crypto.cipherFinal(context_, output + total, &finalBytes) != 1) return failure();
        total += size_t(finalBytes);
    }
    return total;
}

} // namespace vorn::copier
