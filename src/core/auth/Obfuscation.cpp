#include "core/auth/Obfuscation.h"

#include <QStringDecoder>

namespace vorn::auth {

namespace {
// Six printable characters and a NUL: every seventh byte is stored as it is.
constexpr char kKey[7] = {'q', 'W', '7', '#', 'n', 'K', '\0'};

QByteArray scramble(const QByteArray& bytes) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char>(bytes[i] ^ kKey[i % 7]);
    return out;
}
} // namespace

std::optional<QByteArray> obfuscateData(const std::optional<QByteArray>& data) {
    if (!data) return std::nullopt;
    return scramble(*data);
}

QByteArray obfuscateString(const QString& text) {
    return scramble(text.toUtf8());
}

std::optional<QString> deobfuscateString(const std::optional<QByteArray>& data) {
    if (!data) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(scramble(*data));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace vorn::auth
