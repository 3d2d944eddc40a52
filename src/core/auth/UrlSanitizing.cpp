#include "core/auth/UrlSanitizing.h"

#include <QRegularExpression>

namespace vorn::auth {

QString sanitizeURLForDisplay(const QString& urlText) {
    if (urlText.isNull()) return urlText;
    // Read the text itself rather than a parser's view of it: a password holding a raw "@" or
    // other characters a strict parser refuses must still not be shown.
    static const QRegularExpression schemeAndSlashes(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch scheme = schemeAndSlashes.match(urlText);
    if (!scheme.hasMatch()) return urlText;
    const qsizetype authorityStart = scheme.capturedEnd();
    qsizetype authorityEnd = urlText.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = urlText.indexOf(end, authorityStart);
        if (at >= 0 && at < authorityEnd) authorityEnd = at;
    }
    // The user information ends at the last "@" of the authority; its password starts at the
    // first ":" in it. An empty password leaves nothing to hide.
    const qsizetype at = urlText.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at < authorityStart) return urlText;
    const qsizetype colon = urlText.indexOf(QLatin1Char(':'), authorityStart);
    if (colon < 0 || colon + 1 >= at) return urlText;
    QString shown = urlText;
    shown.remove(colon, at - colon);
    return shown;
}

} // namespace vorn::auth
