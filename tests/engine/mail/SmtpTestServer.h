#pragma once

#include "support/TempDir.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>

namespace vorn::test {

// A real SMTP server (python3-aiosmtpd) on 127.0.0.1, on a free port, for the life of the
// object.
class SmtpTestServer {
public:
    struct Message {
        QByteArray text;      // as received, headers and body
        QJsonObject envelope; // "mail_from", "rcpt_tos", "mechanism" (null without AUTH)
    };

    struct Options {
        QString user; // with a user and password: AUTH LOGIN and PLAIN, without TLS
        QString password;
        bool offerStartTls = false; // with a self-signed certificate made for the server
    };

    SmtpTestServer();
    explicit SmtpTestServer(const Options& options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int port() const { return port_; }
    // Every message received so far, in order.
    QList<Message> messages() const;

private:
    TempDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A loopback port that accepts connections and never says anything.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace vorn::test
