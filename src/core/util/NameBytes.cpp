#include "core/util/NameBytes.h"

#include <algorithm>

namespace vorn {

namespace {

constexpr char16_t kEscapeBase = 0xF700; // + byte, for the bytes 0x80..0xFF

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at p (whose first byte is not ASCII) and its code
// point, or 0 when the bytes there are no valid sequence: overlong forms, surrogates and
// values past U+10FFFF are refused, as strict decoders do.
int decodeSequence(const unsigned char* p, const unsigned char* end, char32_t& codePoint) {
    const unsigned char lead = p[0];
    int length;
    char32_t value;
    char32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length) return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i])) return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

bool isEscapeCharacter(char32_t codePoint) {
    return codePoint >= kEscapeBase + 0x80 && codePoint <= kEscapeBase + 0xFF;
}

} // namespace

// Decodes bytes into out; stray bytes become escape characters, and so do the bytes of an
// escape character's own sequence when escapeEscapes is set.
static void decodeInto(QByteArrayView bytes, QString& out, bool escapeEscapes) {
    out.resize(bytes.size()); // never more UTF-16 units than bytes
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = to;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            *to++ = *p++;
            continue;
        }
        char32_t codePoint = 0;
        const int length = decodeSequence(p, end, codePoint);
        if (length == 0 || (escapeEscapes && isEscapeCharacter(codePoint))) {
            // A stray byte, or a sequence that would read back as an escaped byte: escape
            // the byte alone and go on with the next one.
            *to++ = char16_t(kEscapeBase + *p++);
            continue;
        }
        if (codePoint >= 0x10000) {
            *to++ = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
            *to++ = char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            *to++ = char16_t(codePoint);
        }
        p += length;
    }
    out.resize(to - start);
}

void nameBytesToText(QByteArrayView bytes, QString& out) {
    decodeInto(bytes, out, true);
}

void utf8TextToText(QByteArrayView bytes, QString& out) {
    decodeInto(bytes, out, false);
}

QString nameBytesToText(QByteArrayView bytes) {
    // Made at once at the size most names keep (all ASCII), rather than grown from nothing.
    QString text(bytes.size(), Qt::Uninitialized);
    nameBytesToText(bytes, text);
    return text;
}

void textToNameBytes(QStringView text, QByteArray& out) {
    out.resize(text.size() * 3); // never more than three bytes per UTF-16 unit
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    auto* const start = to;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *to++ = static_cast<unsigned char>(c);
            continue;
        }
        if (isEscapeCharacter(c)) {
            *to++ = static_cast<unsigned char>(c - kEscapeBase);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD; // a lone surrogate has no bytes; no name read from disk makes one
        if (c < 0x800) {
            *to++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *to++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *to++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *to++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *to++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *to++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *to++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(to - start);
}

QByteArray textToNameBytes(QStringView text) {
    QByteArray bytes;
    textToNameBytes(text, bytes);
    return bytes;
}

QString nameTextForDisplay(QStringView text) {
    const auto stray = [](QChar c) { return c.unicode() >= 0xF780 && c.unicode() <= 0xF7FF; };
    // Most names hold no stray byte: copied whole.
    if (std::none_of(text.begin(), text.end(), stray)) return text.toString();
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (stray(c))
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode() - 0xF700, 16).toUpper().rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

} // namespace vorn
