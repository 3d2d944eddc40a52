#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn::engine {

// One message to one recipient. Everything is held by value: a sending thread owns its job.
struct SmtpJob {
    QString host;
    int port = 25;
    QByteArray envelopeFrom;
    QByteArray envelopeTo;
    QByteArray message; // RFC 5322 text with CRLF line ends
    bool authenticate = false;
    QByteArray username;
    QByteArray password; // never logged
    std::chrono::steady_clock::time_point deadline;
};

// The mechanisms tried, best first; the first one the server offers is used.
const QStringList& preferredAuthMechanisms();
// The preferred mechanism among the offered ones; none when the server offers none of them.
std::optional<QString> chooseAuthMechanism(const QStringList& offered);

using MailLog = std::function<void(const QString&)>;

// Sends the message: STARTTLS when the server offers it, with the server's certificate checked
// against the system's trust store; with authentication, the server's mechanisms are read first
// and the preferred one is forced. A password goes only over TLS: a server that offers no
// STARTTLS, or whose STARTTLS fails, gets neither password nor message, except a server on this
// machine (see below). Progress goes to log; nothing is sent after the deadline.
Status sendBySmtp(const SmtpJob& job, const MailLog& log);

// Whether a password may go unencrypted to a server on this machine ("localhost", 127.0.0.0/8),
// where nothing in between could read it: a local relay often has no certificate. Allowed unless
// switched off (tests do, to see the rule that holds for every other server).
void setPasswordInClearToLoopbackAllowed(bool allowed);

} // namespace vorn::engine
