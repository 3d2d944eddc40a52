// Encrypted copies: the decryption tool over a file of any bytes, and the staged cipher fed in
// uneven chunks, as the copier feeds it.

#include "FuzzSupport.h"

#include "app/decryption/Decryption.h"
#include "engine/copier/CopyBuffers.h"
#include "engine/copier/EncryptedCopies.h"

#include <QFile>

#include <algorithm>
#include <vector>

using namespace vorn;

namespace {

// The password the seeds are encrypted with.
constexpr std::string_view kPassword = "fuzz password";

void decryptInChunks(const std::uint8_t* data, std::size_t size) {
    Result<copier::ForkCipher> cipher =
        copier::ForkCipher::start(kPassword, copier::CipherDirection::Decrypt);
    if (!cipher) return;
    // Chunk sizes come from the data itself, so that odd splits of blocks are tried too.
    const std::size_t chunk = size == 0 ? 1 : std::size_t(data[0]) % 64 + 1;
    std::vector<char> out(chunk + copier::CopyBuffers::kCipherSlack);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(chunk, size - at);
        const bool last = at + n == size;
        if (!cipher->process(reinterpret_cast<const char*>(data) + at, n, last, out.data())) return;
        at += n;
    } while (at < size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    decryptInChunks(data, size);

    const QString source =
        fuzz::writeScratchFile(QStringLiteral("files/report.pdf.vornencrypted"), fuzz::bytesOf(data, size));
    Result<QString> written =
        app::decryptItem(source, QString(), QString::fromUtf8(kPassword.data(), kPassword.size()));
    if (written) QFile::remove(*written);
    QFile::remove(source);
    return 0;
}
