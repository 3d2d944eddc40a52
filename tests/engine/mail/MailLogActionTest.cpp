/*
 * Drives the mail action against small SMTP servers on this machine and checks both what arrives
 * and what is logged. The fixture makes a script, and its helpers append mail actions to that
 * script's after actions. A test then either runs the whole script or starts a run record and
 * calls the action directly, and compares the server's received messages with the captured stderr.
 * The last test leaves the fixture out and calls the delivery itself, to check its time limit.
 */
#include "SmtpTestServer.h"

#include "engine/mail/EngineMailLogAction.h"
#include "engine/mail/MailDelivery.h"
#include "engine/mail/MailMessage.h"
#include "engine/run/EngineFixture.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <gmock/gmock.h>

using namespace vorn;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr qint32 kWarningEvent = 44; // "Couldn't open file for before/after action"

// The body of a received message, decoded from quoted-printable when it was sent so.
QByteArray decodedBody(const QByteArray& message) {
    const qsizetype split = message.indexOf("\r\n\r\n");
    const QByteArray head = message.left(split);
    QByteArray body = message.mid(split + 4);
    if (!head.contains("Content-Transfer-Encoding: quoted-printable")) return body;
    // Soft line breaks go first. Left in, their '=' would be taken for the start of an escape, and
    // the CR LF after it would be read as hex digits.
    body.replace("=\r\n", "");
    QByteArray decoded;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Turns "=C3=A9" into the two bytes C3 A9, skipping both digits after each '='. An '='
        // without two bytes after it is kept as it stands.
        if (body.at(i) == '=' && i + 2 < body.size()) {
            decoded += char(body.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            decoded += body.at(i);
        }
    }
    return decoded;
}

// Looks only above the first blank line, so a body line that resembles a header can't match. The
// name must match in case, and a value folded over several lines gives its first line only. A
// missing header gives an empty value.
QByteArray headerValue(const QByteArray& message, const QByteArray& name) {
    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n'))
        if (line.startsWith(name + ": ")) return line.mid(name.size() + 2).trimmed();
    return {};
}

class MailLogActionTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        script = newRunScript(QStringLiteral("Photos"));
    }

    // Adds to whatever script points to at the time, so a test that changes script must do so
    // before this call. Each call appends one more action, and a full run of the script carries
    // them out; calling actWithScript on one leaves the others alone.
    engine::EngineMailLogAction* addMailAction(const QString& server) {
        auto* action = insert<engine::EngineMailLogAction>("MailLogAction");
        action->setValue(u"smtpServer", server);
        action->setValue(u"from", QStringLiteral("Vorn <vorn@example.org>"));
        action->setValue(u"to", QStringLiteral("owner@example.org"));
        script->settings()->addToMany(u"afterActions", action);
        return action;
    }

    // An action from addMailAction alone sends without logging in; these three values make it
    // authenticate.
    engine::EngineMailLogAction* addAuthenticatingMailAction(const QString& server,
                                                             const QString& password) {
        auto* action = addMailAction(server);
        action->setValue(u"authType", 1);
        action->setValue(u"authUsername", QStringLiteral("mailer"));
        action->setValue(u"authPassword", password);
        return action;
    }

    QString local(int port) const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    // What the action logged while it ran.
    std::string actCapturingLog(engine::EngineMailLogAction& action) {
        // The log lines are read from stderr. GoogleTest allows one capture at a time, so each
        // start must be matched by its GetCapturedStderr before the next.
        testing::internal::CaptureStderr();
        action.actWithScript(*script);
        return testing::internal::GetCapturedStderr();
    }

    // Set anew for each test, and replaced within a test where every case needs a script of its
    // own.
    engine::EngineRunScript* script = nullptr;
};

TEST_F(MailLogActionTest, ARunMailsItsSummaryWithoutAuthenticationWhenNoneIsAsked) {
    test::SmtpTestServer server;
    addMailAction(local(server.port()));

    testing::internal::CaptureStderr();
    script->run();
    const std::string logged = testing::internal::GetCapturedStderr();

    const auto messages = server.messages();
    // Stops the test here if nothing arrived, since first() below needs a message to return.
    ASSERT_EQ(messages.size(), 1) << logged;
    const QByteArray& text = messages.first().text;
    EXPECT_EQ(headerValue(text, "Subject"), "Vorn run log for script 'Photos'");
    EXPECT_EQ(headerValue(text, "From"), "Vorn <vorn@example.org>");
    EXPECT_EQ(headerValue(text, "To"), "owner@example.org");
    // This summary holds ASCII only; a name beyond ASCII in the log changes the charset to utf-8,
    // as a later test shows.
    EXPECT_EQ(headerValue(text, "Content-Type"), "text/plain; charset=us-ascii");
    // The envelope carries the bare address, while the From header above keeps the display name.
    EXPECT_EQ(messages.first().envelope.value(QStringLiteral("mail_from")).toString(),
              QStringLiteral("vorn@example.org"));
    // A null mechanism means that the client never logged in.
    EXPECT_TRUE(messages.first().envelope.value(QStringLiteral("mechanism")).isNull());

    const QByteArray body = decodedBody(text);
    // The times vary, so any text is accepted for them. The pattern is tied to the start of the
    // body but not to its end, so more may follow the three counts.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Started at: .+\r\nEnded at: .+\r\n\r\n"
                                                  "Successes: 0\r\nWarnings: 0\r\nErrors: 0\r\n"))
                    .match(QString::fromUtf8(body))
                    .hasMatch())
        << body.toStdString();
    EXPECT_THAT(logged, HasSubstr("Connected!"));
    EXPECT_THAT(logged, HasSubstr("Sending the message..."));
    EXPECT_THAT(logged, HasSubstr("Sent!\nClosing the connection."));
    EXPECT_THAT(logged, Not(HasSubstr("Available authentication mechanisms")));
}

// The server's list has LOGIN first, yet PLAIN must be chosen. The connection is not encrypted, so
// this login depends on the exception for servers on this machine being on.
TEST_F(MailLogActionTest, AuthenticatesWithPlainWhenTheServerOffersLoginAndPlain) {
    test::SmtpTestServer server(
        {.user = QStringLiteral("mailer"), .password = QStringLiteral("s3cret-Pa55")});
    auto* action = addAuthenticatingMailAction(local(server.port()), QStringLiteral("s3cret-Pa55"));
    // The action is called here without script->run(), so the record it reports on has to be
    // started by hand.
    startRunRecord(*script);

    const std::string logged = actCapturingLog(*action);

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1) << logged;
    EXPECT_EQ(messages.first().envelope.value(QStringLiteral("mechanism")).toString(),
              QStringLiteral("PLAIN"));
    EXPECT_THAT(logged, HasSubstr("Available authentication mechanisms: (LOGIN, PLAIN)"));
    EXPECT_THAT(logged, HasSubstr("Authentication completed! Sending the message..."));
    EXPECT_THAT(logged, Not(HasSubstr("s3cret-Pa55")));
}

TEST_F(MailLogActionTest, AWrongPasswordSendsNothingAndIsNeverLogged) {
    test::SmtpTestServer server(
        {.user = QStringLiteral("mailer"), .password = QStringLiteral("right")});
    auto* action =
        addAuthenticatingMailAction(local(server.port()), QStringLiteral("wrong-Pa55word"));
    startRunRecord(*script);

    const std::string logged = actCapturingLog(*action);

    // A refused login ends the exchange: the action must not go on to send the mail
    // unauthenticated.
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_THAT(logged, HasSubstr("Authentication failed! Closing the connection..."));
    EXPECT_THAT(logged, HasSubstr("Mail not sent:"));
    EXPECT_THAT(logged, Not(HasSubstr("wrong-Pa55word")));
}

TEST_F(MailLogActionTest, AServerWhoseCertificateIsNotTrustedGetsNeitherMailNorPassword) {
    // The server offers STARTTLS with a certificate the system's store doesn't know.
    test::SmtpTestServer server({.user = QStringLiteral("mailer"),
                                 .password = QStringLiteral("s3cret-Pa55"),
                                 .offerStartTls = true});
    auto* action = addAuthenticatingMailAction(local(server.port()), QStringLiteral("s3cret-Pa55"));
    startRunRecord(*script);

    const std::string logged = actCapturingLog(*action);

    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_THAT(logged, HasSubstr("Mail not sent:"));
    // The log must name the certificate as the reason, so that a failure of another kind doesn't
    // pass for this one. The exception for this machine doesn't apply once the server has offered
    // encryption.
    EXPECT_THAT(logged, HasSubstr("certificate"));
    EXPECT_THAT(logged, Not(HasSubstr("Authentication completed!")));
}

TEST_F(MailLogActionTest, APasswordGoesOnlyOverTlsExceptToAServerOnThisMachine) {
    // The test server offers no STARTTLS. With the exception for this machine off, it stands for
    // any server, or an attacker on the way who hides the offer.
    struct LoopbackRule {
        // Turns the exception back on however the test ends, even when an ASSERT inside the loop
        // returns early. The setting isn't tied to a script or action, so later tests that log in
        // over a plain connection would otherwise fail.
        ~LoopbackRule() { engine::setPasswordInClearToLoopbackAllowed(true); }
    } restore;
    const struct {
        bool loopbackAllowed;
        bool sent;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loopbackAllowed ? "loopback allowed" : "loopback like any server");
        engine::setPasswordInClearToLoopbackAllowed(c.loopbackAllowed);
        // A new server for each case starts with no messages, so the count below belongs to this
        // case alone.
        test::SmtpTestServer server(
            {.user = QStringLiteral("mailer"), .password = QStringLiteral("s3cret-Pa55")});
        // A new script for each case keeps one mail action and one run log in each; with a shared
        // one, the second run would also carry out the first case's action and the check for a
        // single log would fail.
        script = newRunScript(QStringLiteral("Photos %1").arg(c.sent));
        addAuthenticatingMailAction(local(server.port()), QStringLiteral("s3cret-Pa55"));

        testing::internal::CaptureStderr();
        script->run();
        const std::string logged = testing::internal::GetCapturedStderr();

        EXPECT_EQ(server.messages().size(), c.sent ? 1 : 0) << logged;
        if (!c.sent) {
            EXPECT_THAT(logged, HasSubstr("Mail not sent: The server offers no encrypted "
                                          "connection (STARTTLS), and the password is never sent "
                                          "unencrypted"));
        }
        EXPECT_THAT(logged, Not(HasSubstr("s3cret-Pa55")));
        // The mail is the run's courtesy: whether it went changes nothing of the run's result.
        ASSERT_EQ(script->runLogs().size(), 1);
        EXPECT_EQ(script->runLogs().first()->result(), 0);
    }
}

TEST_F(MailLogActionTest, UnusableServerSettingsSendNothingAndSayWhy) {
    test::SmtpTestServer server;
    // The rows are a setting with one colon too many, an empty one, and a port that is replaced by
    // the default. The first expected line stops before the port, which the test server picks
    // anew.
    const struct {
        QString setting;
        const char* logLine;
    } cases[] = {
        {QStringLiteral("127.0.0.1:%1:25").arg(server.port()), "No valid smtpServer: 127.0.0.1:"},
        {QString(), "No valid smtpServer: "},
        // Port 0 goes to 25, where the test server is not.
        {QStringLiteral("127.0.0.1:0"), "Invalid smtp server port (0), using 25."},
    };
    for (const auto& c : cases) {
        auto* action = addMailAction(c.setting);
        startRunRecord(*script);
        const std::string logged = actCapturingLog(*action);
        EXPECT_THAT(logged, HasSubstr(c.logLine)) << c.setting.toStdString();
    }
    // Checked once after all the cases, as none of them may reach the server.
    EXPECT_TRUE(server.messages().isEmpty());
}

TEST_F(MailLogActionTest, OnlyOnProblemsSendsWhenTheRunHadAWarning) {
    const struct {
        int warnings;
        int mailsExpected;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        // Each case has its own server and its own record, so neither mails nor warnings carry
        // over from the row before.
        test::SmtpTestServer server;
        auto* action = addMailAction(local(server.port()));
        action->setValue(u"onlyEmailOnProblems", true);
        engine::RunLogWriting* record = startRunRecord(*script);
        // With no warning logged the action must stay silent; a single one is enough to make it
        // send, and the body then counts it.
        for (int i = 0; i < c.warnings; ++i)
            record->logGlobalEvent(kWarningEvent);

        action->actWithScript(*script);

        const auto messages = server.messages();
        ASSERT_EQ(messages.size(), c.mailsExpected) << c.warnings << " warning(s)";
        if (c.mailsExpected) {
            EXPECT_THAT(decodedBody(messages.first().text).toStdString(),
                        HasSubstr("Warnings: 1\r\n"));
        }
    }
}

// One name beyond ASCII must change both the charset and the transfer encoding. The "é", for
// instance, may travel as "=C3=A9", and decodedBody brings back the two UTF-8 bytes that are
// compared with the name.
TEST_F(MailLogActionTest, ANonAsciiFileNameInTheLiveLogArrivesIntact) {
    test::SmtpTestServer server;
    auto* action = addMailAction(local(server.port()));
    engine::RunLogWriting* record = startRunRecord(*script);
    const QString name = QStringLiteral("Fotos/Café – Ürlaub 東京.jpg");
    // An entry begun and ended with no problem logged in between counts as one success in the
    // mail's summary.
    record->beginLogEntry(name, 1);
    record->endLogEntry();

    action->actWithScript(*script);

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    const QByteArray& text = messages.first().text;
    EXPECT_EQ(headerValue(text, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(headerValue(text, "Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_THAT(decodedBody(text).toStdString(), HasSubstr(name.toUtf8().toStdString()));
    EXPECT_THAT(decodedBody(text).toStdString(), HasSubstr("Successes: 1\r\n"));
}

// In SMTP the server speaks first, so against one that stays silent the client can only wait. The
// delivery must give up at its limit, here 1.5 seconds, and return false instead of holding up its
// caller.
TEST(MailDeliveryTest, AServerThatNeverAnswersEndsTheWaitAtTheLimit) {
    test::SilentServer silent;
    engine::SmtpJob job;
    job.host = QStringLiteral("127.0.0.1");
    job.port = silent.port();
    job.envelopeFrom = "vorn@example.org";
    job.envelopeTo = "owner@example.org";
    // The smallest useful message: one header, the blank line that ends the headers, and a body.
    job.message = "Subject: x\r\n\r\nx\r\n";
    // The sending thread may log after the wait: the lines live as long as it needs them.
    struct Lines {
        std::mutex mutex;
        QStringList lines;
    };
    // The callback captures this pointer by value and so shares ownership with the test; capturing
    // a local by reference would leave a late log line writing to a destroyed list.
    auto logged = std::make_shared<Lines>();
    const bool ended = engine::deliverWithinLimit(job, std::chrono::milliseconds(1500),
                                                  [logged](const QString& line) {
                                                      std::lock_guard lock(logged->mutex);
                                                      logged->lines.append(line);
                                                  });
    EXPECT_FALSE(ended);
    // The sending thread may still be adding lines, so reading them takes the same lock as the
    // callback.
    std::lock_guard lock(logged->mutex);
    // The timeout must already be reported through the callback by the time the call returns.
    EXPECT_TRUE(logged->lines.contains(QStringLiteral("SMTP sending timed out")))
        << logged->lines.join(u'|').toStdString();
}

} // namespace
