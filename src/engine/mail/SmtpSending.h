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
// and the preferred one is forced. Progress goes to log; nothing is sent after the deadline.
Status sendBySmtp(const SmtpJob& job, const MailLog& log);

} // namespace vorn::engine
