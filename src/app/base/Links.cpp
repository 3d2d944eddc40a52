#include "app/base/Links.h"

namespace vorn::app {

namespace {
QString linkTo(const QString& text, const QString& href) {
    return QStringLiteral("<a href=\"%1\" style=\"text-decoration: underline\">%2</a>")
        .arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}
} // namespace

QString makeLink(const QString& text, const QUrl& url) {
    return linkTo(text, url.toString(QUrl::FullyEncoded));
}

// The command stands where a host would: as a URL it would be lower-cased, so the text is kept.
QString makeVornLink(const QString& text, const QString& command) {
    return linkTo(text, QStringLiteral("vornpro://%1").arg(command));
}

} // namespace vorn::app
