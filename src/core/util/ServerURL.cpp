#include "core/util/ServerURL.h"

#include <QUrl>

namespace vorn {

namespace {
// Escapes everything outside the unreserved set, so "@", ":" and "/" in a user name or
// password cannot change how the URL splits into its parts.
QString escapeComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Host and path keep the characters a URL allows there and escape the rest (spaces, non-ASCII).
QString escapeHost(const QString& host) {
    return QString::fromLatin1(QUrl::toPercentEncoding(host, QByteArrayLiteral("[]:!$&'()*+,;=")));
}

QString escapePath(const QString& path) {
    return QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/:@!$&'()*+,;=")));
}
} // namespace

QString properlyFormattedURL(const QString& scheme, const QString& user, const QString& password,
                             const QString& host, const QString& path) {
    QString userPart;
    if (!user.isEmpty()) {
        userPart = escapeComponent(user);
        if (!password.isEmpty()) userPart += QLatin1Char(':') + escapeComponent(password);
        userPart += QLatin1Char('@');
    }

    QString hostPart;
    if (scheme == QLatin1String("afp") && host.startsWith(QLatin1String("fe80:")))
        hostPart = QLatin1Char('[') + host + QLatin1Char(']');
    else if (scheme == QLatin1String("afp") && host.startsWith(QLatin1String("[fe80:")))
        hostPart = host;
    else
        hostPart = escapeHost(host);

    QString trimmedPath = path;
    while (trimmedPath.startsWith(QLatin1Char('/')))
        trimmedPath.remove(0, 1);

    return QStringLiteral("%1://%2%3/%4").arg(scheme, userPart, hostPart, escapePath(trimmedPath));
}

} // namespace vorn
