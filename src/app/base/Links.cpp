#include "app/base/Links.h"

#include <QGuiApplication>

namespace vorn::app {

namespace {
QString linkTo(const QString& text, const QString& href, const QPalette& palette) {
    return QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: underline\">%3</a>")
        .arg(href.toHtmlEscaped(), palette.color(QPalette::Link).name(QColor::HexRgb),
             text.toHtmlEscaped());
}
} // namespace

QString makeLink(const QString& text, const QUrl& url, const QPalette& palette) {
    return linkTo(text, url.toString(QUrl::FullyEncoded), palette);
}

QString makeLink(const QString& text, const QUrl& url) {
    return makeLink(text, url, QGuiApplication::palette());
}

// The command stands where a host would: as a URL it would be lower-cased, so the text is kept.
QString makeVornLink(const QString& text, const QString& command, const QPalette& palette) {
    return linkTo(text, QStringLiteral("vornpro://%1").arg(command), palette);
}

QString makeVornLink(const QString& text, const QString& command) {
    return makeVornLink(text, command, QGuiApplication::palette());
}

} // namespace vorn::app
