#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vorn::engine {

struct MailMessageParts {
    QString from;
    QString to;
    QString subject;
    QString body;
    QDateTime date;
};

// The message as sent: RFC 5322 text with CRLF line ends. Header values lose any CR or LF (no
// header can be injected); a subject with non-ASCII characters is an RFC 2047 encoded word; the
// body is declared as it is (us-ascii or utf-8) and quoted-printable when it holds non-ASCII
// characters or a line longer than 998 characters.
QByteArray composeMailMessage(const MailMessageParts& parts);

// The address alone of "Name <address>" or a bare address, for the SMTP envelope.
QByteArray envelopeAddress(const QString& address);

// Header value text without CR and LF.
QString withoutLineBreaks(const QString& text);
// The text as RFC 2047 encoded words (UTF-8, base64) when it holds non-ASCII characters,
// folded so that no header line grows past 76 characters; unchanged otherwise.
QByteArray encodedHeaderText(const QString& text);
// Quoted-printable of the text's lines, CRLF between them, soft breaks keeping lines at 76.
QByteArray quotedPrintable(const QByteArray& text);

} // namespace vorn::engine
