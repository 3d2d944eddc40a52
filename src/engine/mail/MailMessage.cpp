/*
 * Builds the bytes of a mail from its parts: headers first, an empty line, then the body with CRLF
 * line ends. The body's lines are examined before the headers are written, because the headers
 * must announce the encoding that the body then gets. Line breaks are taken out of the free-text
 * values before they become headers, so the only breaks inside a header are the folds made here.
 */
#include "engine/mail/MailMessage.h"

#include <QByteArrayList>
#include <QSysInfo>
#include <QUuid>

namespace vorn::engine {

namespace {

constexpr qsizetype kMaxLineLength = 998;    // the hard limit of a line, without CRLF
constexpr qsizetype kEncodedLineLength = 76; // quoted-printable and encoded-word lines
// 39 bytes become 52 base64 characters, and the 12 of "=?UTF-8?B?" and "?=" make 64. With the 9 of
// "Subject: " the first line is 73 long. As 39 is a multiple of 3, a full word needs no padding.
constexpr qsizetype kEncodedWordBytes = 39;  // text bytes per encoded word: "Subject: " + 64
const QByteArray kCrlf = QByteArrayLiteral("\r\n");

bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The lines of a text, with LF, CRLF or a last line without either ending a line.
QByteArrayList linesOf(const QByteArray& text) {
    // A final LF leaves an empty last piece, which is dropped so that the mail gains no blank
    // line: "a\r\nb\n" splits into "a\r", "b" and "", and ends as "a" and "b". An empty text stays
    // one empty line.
    QByteArrayList lines = text.split('\n');
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    // Only one CR goes. A second one stays in the line and makes isSevenBitSafe refuse the body.
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

// Whether the lines can go as they are (7bit): short, without stray CR or other controls.
bool isSevenBitSafe(const QByteArrayList& lines) {
    for (const QByteArray& line : lines) {
        if (line.size() > kMaxLineLength) return false;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 || (byte < 0x20 && c != '\t') || byte == 0x7F) return false;
        }
    }
    return true;
}

void appendHeader(QByteArray& message, const char* name, const QByteArray& value) {
    message += name;
    message += ": ";
    message += value;
    message += kCrlf;
}

} // namespace

QString withoutLineBreaks(const QString& text) {
    QString clean = text;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    return clean;
}

QByteArray envelopeAddress(const QString& address) {
    const QString clean = withoutLineBreaks(address).trimmed();
    // The last brackets count, so a "<" in the display name doesn't cut the address short. Without
    // a pair in the right order, the whole trimmed text is taken as the address.
    const qsizetype open = clean.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = clean.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open) return clean.mid(open + 1, close - open - 1).trimmed().toUtf8();
    return clean.toUtf8();
}

QByteArray encodedHeaderText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // ASCII text is returned untouched, line breaks included, so the caller has to strip those
    // first.
    if (isAscii(bytes)) return bytes;
    QByteArrayList words;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // With 38 ASCII bytes before a two-byte character, end starts at 39, finds the character's
        // second byte there and steps back to 38. The character then opens the next word. The
        // bound of start + 1 keeps the loop moving forward even on bytes that are no valid UTF-8.
        qsizetype end = std::min(start + kEncodedWordBytes, bytes.size());
        // Never split a character: back off while the next byte continues one.
        while (end < bytes.size() && end > start + 1 &&
               (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        words.append("=?UTF-8?B?" + bytes.mid(start, end - start).toBase64() + "?=");
        start = end;
    }
    // CRLF and a space continue the header on a new line. Readers drop the white space between
    // neighbouring encoded words, so the text joins up again without a gap.
    return words.join("\r\n ");
}

QByteArray quotedPrintable(const QByteArray& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3 / 2);
    const QByteArrayList lines = linesOf(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QByteArray& line = lines.at(index);
        qsizetype column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line.at(i));
            const bool last = i + 1 == line.size();
            // A space or tab at the end of a line is encoded, because mail systems may strip
            // trailing white space.
            const bool literal = (byte >= 33 && byte <= 126 && byte != '=') ||
                                 ((byte == ' ' || byte == '\t') && !last);
            // An encoded byte is never split over two lines. At column 73 it would reach 76, which
            // fits if it ends the line; otherwise a soft break comes first and it starts the next
            // line at column 0.
            const qsizetype width = literal ? 1 : 3;
            // Leave room for the soft break's "=" unless this is the line's end.
            if (column + width > (last ? kEncodedLineLength : kEncodedLineLength - 1)) {
                out += "=\r\n";
                column = 0;
            }
            if (literal) {
                out += char(byte);
            } else {
                out += '=';
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            }
            column += width;
        }
        out += kCrlf;
    }
    return out;
}

QByteArray composeMailMessage(const MailMessageParts& parts) {
    const QByteArray body = parts.body.toUtf8();
    const QByteArrayList lines = linesOf(body);
    const bool sevenBit = isSevenBitSafe(lines);

    QByteArray message;
    appendHeader(message, "Date", parts.date.toString(Qt::RFC2822Date).toLatin1());
    appendHeader(message, "From", withoutLineBreaks(parts.from).toUtf8());
    appendHeader(message, "To", withoutLineBreaks(parts.to).toUtf8());
    appendHeader(message, "Subject", encodedHeaderText(withoutLineBreaks(parts.subject)));
    QByteArray host = withoutLineBreaks(QSysInfo::machineHostName()).toUtf8();
    // Keeps the part after "@" in the Message-ID from being empty on a machine without a name.
    if (host.isEmpty()) host = "localhost";
    appendHeader(message, "Message-ID",
                 "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + host +
                     ">");
    appendHeader(message, "MIME-Version", "1.0");
    // Charset and transfer encoding are decided separately: an ASCII body with a line of 999
    // characters is us-ascii and still goes as quoted-printable.
    appendHeader(message, "Content-Type",
                 isAscii(body) ? "text/plain; charset=us-ascii" : "text/plain; charset=utf-8");
    appendHeader(message, "Content-Transfer-Encoding", sevenBit ? "7bit" : "quoted-printable");
    message += kCrlf;
    if (sevenBit) {
        // Sending the split lines, not the body itself, turns a bare LF into CRLF.
        for (const QByteArray& line : lines)
            message += line + kCrlf;
    } else {
        message += quotedPrintable(body);
    }
    return message;
}

} // namespace vorn::engine
