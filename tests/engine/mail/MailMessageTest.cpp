/*
 * Checks composed mail messages at the byte level, along with the small parsing and choosing
 * functions that sending relies on. The helpers cut a message at its first blank line and undo its
 * transfer encodings themselves, so a test can compare what a recipient would read with the text
 * that went in. Most of the tests build their input from one set of sample parts and change only
 * the field they are about; the others walk through tables of inputs and expected results.
 */
#include "engine/mail/MailMessage.h"
#include "engine/mail/MailRunSummary.h"
#include "engine/mail/MailServerSetting.h"
#include "engine/mail/SmtpSending.h"

#include <QByteArrayList>

#include <gmock/gmock.h>

using namespace vorn;
using namespace vorn::engine;
using testing::HasSubstr;

namespace {

// The + 2 keeps the CRLF of the last header, so after the split at LF each header line still ends
// in CR. That is why callers compare with "\r" appended. The last element is empty.
QByteArrayList headerLines(const QByteArray& message) {
    return message.left(message.indexOf("\r\n\r\n") + 2).split('\n');
}

// Every line break is CRLF and no line is longer than the limit.
void expectWellFormedLines(const QByteArray& message, qsizetype limit) {
    for (qsizetype i = 0; i < message.size(); ++i) {
        if (message.at(i) == '\n') {
            // A failed ASSERT here leaves only this helper; the calling test goes on.
            ASSERT_TRUE(i > 0 && message.at(i - 1) == '\r') << i;
        }
    }
    // The - 1 discounts the CR that the split leaves on each line. The empty piece after a final
    // LF counts as -1 and passes.
    for (const QByteArray& line : message.split('\n'))
        EXPECT_LE(line.size() - 1, limit) << line.left(40).toStdString();
}

QByteArray decodeQuotedPrintable(QByteArray text) {
    // Soft line breaks have to go first, so that each "=" still left starts a two-digit escape:
    // "=C3=A9" becomes the two UTF-8 bytes of "é".
    text.replace("=\r\n", "");
    QByteArray decoded;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '=') {
            decoded += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            decoded += text.at(i);
        }
    }
    return decoded;
}

// Folded words stand one to a line, and trimming removes the CR and the folding space. The prefix
// has 10 characters and the suffix 2, hence 10 and 12 below. The bytes are joined before the UTF-8
// decoding, so a character divided between two words still comes out whole.
QString decodeEncodedWords(const QByteArray& value) {
    QByteArray bytes;
    for (QByteArray word : value.split('\n')) {
        word = word.trimmed();
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
        bytes += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    return QString::fromUtf8(bytes);
}

MailMessageParts partsWithBody(const QString& body) {
    return {.from = QStringLiteral("vorn@example.org"),
            .to = QStringLiteral("owner@example.org"),
            .subject = QStringLiteral("Vorn run log for script 'Photos'"),
            .body = body,
            .date = QDateTime::currentDateTime()};
}

TEST(MailMessageTest, TheBodyIsDeclaredAsItIsAndSurvivesTheTrip) {
    // Longer than the 998 characters a mail line may have, so this text needs quoted-printable
    // although it is pure ASCII. The line after it adds a literal "=" and a trailing space, which
    // that encoding has to escape.
    const QString longLine(1200, u'x');
    const struct {
        QString body;
        const char* contentType;
        const char* encoding;
    } cases[] = {
        {QStringLiteral("Successes: 3\nWarnings: 0\n"), "text/plain; charset=us-ascii", "7bit"},
        {QStringLiteral("[t] Performing 'Copy' on 'Café/Ürlaub.jpg'\n"),
         "text/plain; charset=utf-8", "quoted-printable"},
        {longLine + QStringLiteral("\nend = 1 \n"), "text/plain; charset=us-ascii",
         "quoted-printable"},
    };
    for (const auto& c : cases) {
        const QByteArray message = composeMailMessage(partsWithBody(c.body));
        const QByteArrayList head = headerLines(message);
        EXPECT_TRUE(head.contains(QByteArray("Content-Type: ") + c.contentType + "\r"))
            << c.contentType;
        EXPECT_TRUE(head.contains(QByteArray("Content-Transfer-Encoding: ") + c.encoding + "\r"))
            << c.encoding;
        EXPECT_TRUE(head.contains("MIME-Version: 1.0\r"));
        // The whole message is passed, so the limit of 76 for quoted-printable holds for the
        // header lines too.
        expectWellFormedLines(message, std::string_view(c.encoding) == "7bit" ? 998 : 76);

        QByteArray body = message.mid(message.indexOf("\r\n\r\n") + 4);
        if (std::string_view(c.encoding) == "quoted-printable") body = decodeQuotedPrintable(body);
        QByteArray expected = c.body.toUtf8();
        // Mail bodies travel with CRLF; the sample texts hold bare LFs only, so no CR is doubled.
        expected.replace("\n", "\r\n");
        EXPECT_EQ(body, expected);
    }
}

TEST(MailMessageTest, LineBreaksInHeaderValuesCannotAddHeaders) {
    MailMessageParts parts = partsWithBody(QStringLiteral("x\n"));
    parts.subject = QStringLiteral("Vorn run log for script 'A\r\nBcc: victim@example.org'");
    parts.from = QStringLiteral("vorn@example.org\nBcc: other@example.org");
    parts.to = QStringLiteral("owner@example.org\r\n\r\nInjected body");
    const QByteArray message = composeMailMessage(parts);
    // The injected words may remain inside a value; what counts is that no header line begins with
    // them.
    for (const QByteArray& line : headerLines(message)) {
        EXPECT_FALSE(line.startsWith("Bcc:")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("Injected")) << line.toStdString();
    }
    // Line breaks are dropped and the text around them is joined. With a display name, only the
    // address between the angle brackets is taken.
    EXPECT_EQ(envelopeAddress(parts.to), "owner@example.orgInjected body");
    EXPECT_EQ(envelopeAddress(QStringLiteral("Vorn Backups <vorn@example.org>")),
              "vorn@example.org");
}

TEST(MailMessageTest, ANonAsciiSubjectIsEncodedAndDecodesBack) {
    const QString subject =
        QStringLiteral("Vorn run log for script 'Sicherung für Jürgens Fotos 東京 2026 – "
                       "ein recht langer Name'");
    MailMessageParts parts = partsWithBody(QStringLiteral("x\n"));
    parts.subject = subject;
    const QByteArray message = composeMailMessage(parts);
    expectWellFormedLines(message.left(message.indexOf("\r\n\r\n") + 2), 76);

    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    const qsizetype start = head.indexOf("Subject: ") + 9;
    qsizetype end = head.indexOf("\r\n", start);
    // A line that begins with a space continues the folded header, so the end moves on past it.
    while (end + 2 < head.size() && head.at(end + 2) == ' ')
        end = head.indexOf("\r\n", end + 2);
    // The cut above took the last header's CRLF away, so a subject in last place ends where the
    // head does.
    if (end < 0) end = head.size();
    EXPECT_EQ(decodeEncodedWords(head.mid(start, end - start)), subject);
    EXPECT_EQ(encodedHeaderText(QStringLiteral("plain text")), "plain text");
}

// A port that is absent, not a number or outside 1 to 65535 falls back to 25, while an empty host
// or a second colon makes the whole setting invalid.
TEST(MailMessageTest, ServerSettings) {
    const struct {
        QString setting;
        std::optional<MailServer> expected;
    } cases[] = {
        {QStringLiteral("smtp.example.org"), MailServer{QStringLiteral("smtp.example.org"), 25}},
        {QStringLiteral("smtp.example.org:587"),
         MailServer{QStringLiteral("smtp.example.org"), 587}},
        {QStringLiteral("smtp.example.org:0"), MailServer{QStringLiteral("smtp.example.org"), 25}},
        {QStringLiteral("smtp.example.org:-4"), MailServer{QStringLiteral("smtp.example.org"), 25}},
        {QStringLiteral("smtp.example.org:mail"),
         MailServer{QStringLiteral("smtp.example.org"), 25}},
        {QStringLiteral("smtp.example.org:70000"),
         MailServer{QStringLiteral("smtp.example.org"), 25}},
        {QStringLiteral("smtp.example.org:25:1"), std::nullopt},
        {QStringLiteral(":25"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<MailServer> parsed = parseMailServerSetting(c.setting);
        // Stops the test on a mismatch, so both optionals hold a value when they are dereferenced
        // below.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.setting.toStdString();
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.expected->host) << c.setting.toStdString();
        EXPECT_EQ(parsed->port, c.expected->port) << c.setting.toStdString();
    }
}

// The order in which the server lists its mechanisms doesn't matter: CRAM-MD5 goes before PLAIN,
// and PLAIN before LOGIN. Names match regardless of case, and the result has the client's own
// spelling, so "login" gives "LOGIN".
TEST(MailMessageTest, TheFirstOfTheOwnMechanismOrderThatTheServerOffersIsUsed) {
    const struct {
        QStringList offered;
        std::optional<QString> chosen;
    } cases[] = {
        {{QStringLiteral("LOGIN"), QStringLiteral("PLAIN")}, QStringLiteral("PLAIN")},
        {{QStringLiteral("PLAIN"), QStringLiteral("CRAM-MD5"), QStringLiteral("DIGEST-MD5")},
         QStringLiteral("CRAM-MD5")},
        {{QStringLiteral("XOAUTH2"), QStringLiteral("login")}, QStringLiteral("LOGIN")},
        {{QStringLiteral("XOAUTH2"), QStringLiteral("GSSAPI")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseAuthMechanism(c.offered), c.chosen) << c.offered.join(u' ').toStdString();
}

TEST(MailMessageTest, TheSummaryListsTimesCountsAndTheLiveLog) {
    // A fixed locale keeps the expected dates independent of the machine's settings.
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    const QDateTime start(QDate(2026, 12, 12), QTime(9, 5, 7));
    RunSummary summary{.startTime = start,
                       .endTime = start.addSecs(3600),
                       .counts = {12, 1, 0},
                       .liveLog = QStringLiteral("[2026-12-12 09:05:08.000] Global message:\n")};
    const QString text = runSummaryText(summary, american);
    // The compared text stops at the seconds, which leaves open how the locale spaces and writes
    // the AM marker.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Started at: Dec 12, 2026 9:05:07")))
        << text.toStdString();
    EXPECT_THAT(text.toStdString(), HasSubstr("\nEnded at: Dec 12, 2026 10:05:07"));
    EXPECT_THAT(text.toStdString(),
                HasSubstr("\n\nSuccesses: 12\nWarnings: 1\nErrors: 0\n\n[2026-12-12 09:05:08.000] "
                          "Global message:\n"));
}

} // namespace
