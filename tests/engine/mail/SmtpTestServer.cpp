/*
 * Runs two loopback servers for mail tests. The first starts a Python script as a child process
 * and shares a temporary folder with it: the script writes its port to one file there and received
 * mail to numbered files, which messages() reads back on demand. The second is a bare listening
 * socket that nothing reads or answers. Both constructors report failure through EXPECT, so a test
 * goes on with whatever port was obtained.
 */
#include "SmtpTestServer.h"

#include "support/VolumeFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::test {

SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options{}) {}

SmtpTestServer::SmtpTestServer(const Options& options) {
    const QString script = QStringLiteral(VORN_SMTP_TEST_SERVER);
    const QString portFile = dir_.filePath(QStringLiteral("port"));
    dir_.makeFolder(QStringLiteral("mail"));
    QStringList arguments{script, QStringLiteral("--port-file"), portFile,
                          QStringLiteral("--out-dir"), dir_.filePath(QStringLiteral("mail"))};
    // The password is passed on only together with a user; given alone it is ignored.
    if (!options.user.isEmpty())
        arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password")
                  << options.password;
    if (options.offerStartTls) {
        const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        // The key is left without a passphrase so that it can be loaded unattended, and the
        // address stands in subjectAltName because clients match an IP address there.
        runSetupTool(QStringLiteral("openssl"),
                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                      QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                      QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                      QStringLiteral("subjectAltName=IP:127.0.0.1")});
        arguments << QStringLiteral("--tls-cert") << cert << QStringLiteral("--tls-key") << key;
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    EXPECT_TRUE(process_.waitForStarted()) << process_.errorString().toStdString();

    const QDeadlineTimer deadline(20'000);
    // A process that failed to start skips the loop, leaving port_ at 0 for the check below.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            port_ = file.readAll().trimmed().toInt();
            break;
        }
        QThread::msleep(20);
    }
    EXPECT_GT(port_, 0) << "the SMTP test server did not start";
}

SmtpTestServer::~SmtpTestServer() {
    process_.kill();
    // Waits for the child to end before dir_, destroyed after process_, goes away.
    process_.waitForFinished(5000);
}

QList<SmtpTestServer::Message> SmtpTestServer::messages() const {
    QList<Message> found;
    // Numbering starts at 1 and stops at the first number lacking either file: with 1 and 2
    // complete and only 3.eml present, two messages are returned.
    for (int n = 1;; ++n) {
        QFile text(dir_.filePath(QStringLiteral("mail/%1.eml").arg(n)));
        QFile envelope(dir_.filePath(QStringLiteral("mail/%1.json").arg(n)));
        if (!text.open(QIODevice::ReadOnly) || !envelope.open(QIODevice::ReadOnly)) break;
        found.append({text.readAll(), QJsonDocument::fromJson(envelope.readAll()).object()});
    }
    return found;
}

SilentServer::SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Nothing calls accept: the kernel completes connections into the queue, so a client connects
    // and then waits in vain for a greeting.
    EXPECT_EQ(::listen(fd_, 4), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace vorn::test
