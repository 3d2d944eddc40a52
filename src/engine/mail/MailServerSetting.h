#pragma once

#include <QString>

#include <optional>

namespace vorn::engine {

struct MailServer {
    QString host;
    int port = 25;
};

inline constexpr int kDefaultSmtpPort = 25;

// "host" or "host:port". An empty setting, an empty host or more than one colon is no server
// (logged "No valid smtpServer: ..."); a port that is no number from 1 to 65535 is logged and
// replaced by 25.
std::optional<MailServer> parseMailServerSetting(const QString& setting);

} // namespace vorn::engine
