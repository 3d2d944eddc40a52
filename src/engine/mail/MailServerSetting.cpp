/*
 * Splits the server setting at its colon into host and port, refusing a setting without a usable
 * host but repairing a bad port.
 */
#include "engine/mail/MailServerSetting.h"

#include "core/util/Log.h"

#include <QStringList>

namespace vorn::engine {

std::optional<MailServer> parseMailServerSetting(const QString& setting) {
    const QStringList parts = setting.split(QLatin1Char(':'));
    // An IPv6 address has more than one colon, so it is refused here too.
    if (setting.isEmpty() || parts.size() > 2 || parts.first().trimmed().isEmpty()) {
        logMessage(QStringLiteral("No valid smtpServer: %1").arg(setting));
        return std::nullopt;
    }
    MailServer server{parts.first().trimmed(), kDefaultSmtpPort};
    if (parts.size() == 2) {
        bool isNumber = false;
        const int port = parts.at(1).trimmed().toInt(&isNumber);
        // A bad port leaves the default in place: "host:" and "host:70000" both give port 25.
        if (isNumber && port >= 1 && port <= 65535) {
            server.port = port;
        } else {
            logMessage(QStringLiteral("Invalid smtp server port (%1), using 25.").arg(parts.at(1)));
        }
    }
    return server;
}

} // namespace vorn::engine
