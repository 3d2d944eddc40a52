/*
 * Turns event codes, action numbers and paths into pictures, and joins pictures with text into
 * single lines. The two mapping functions give a null pixmap for values they have no picture for.
 * Only badgeImage paints a new picture; the others are looked up by name or path.
 */
#include "app/roots/CodeImages.h"

#include "app/roots/NamedImages.h"
#include "app/roots/WorkspaceIcons.h"
#include "core/codes/EventCodes.h"

#include <QPainter>

namespace vorn::app {

QPixmap imageForCode(std::uint32_t code) {
    switch (severityForEventCode(code)) {
    case 1:
        return namedImage(QStringLiteral("Warning16"));
    case 2:
        return namedImage(QStringLiteral("Error16"));
    case 0:
        // The order of the tests matters: 0 and 1 return first, so the second test catches 2 to 4,
        // and code 5 goes on to the success picture.
        if (code <= 1) return namedImage(QStringLiteral("Act_Delete16"));
        if (code <= 4) return namedImage(QStringLiteral("Act_Copy16"));
        return namedImage(QStringLiteral("Success16"));
    default:
        return {};
    }
}

QPixmap imageForAction(int action) {
    static const char* const kNames[] = {"Act_Nothing16", "Act_Excluded16", "Act_Delete16",
                                         "Act_Copy16",    "Act_Conflict16", "Error16"};
    // The bounds keep the index inside the six names; 6 to 10 fail both tests and get no picture.
    if (action >= 0 && action <= 5) return namedImage(QString::fromLatin1(kNames[action]));
    if (action >= 11) return namedImage(QStringLiteral("Act_Copy16"));
    return {};
}

QPixmap badgeImage(const QPixmap& image, const QPixmap& badge) {
    const QSizeF imageSize = image.deviceIndependentSize();
    const QSizeF badgeSize = badge.deviceIndependentSize();
    // A 32 by 32 image with a 16 by 16 badge gives 40 by 32, the badge drawn at x 24 and y 8.
    const QSize size(qRound(imageSize.width() + badgeSize.width() / 2), qRound(imageSize.height()));
    // The higher ratio keeps the sharper picture's detail: at 2, a 40 by 32 result holds 80 by 64
    // pixels but is still painted in 40 by 32 coordinates.
    const qreal ratio = std::max(image.devicePixelRatio(), badge.devicePixelRatio());
    QPixmap badged(size * ratio);
    badged.setDevicePixelRatio(ratio);
    badged.fill(Qt::transparent);
    QPainter painter(&badged);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(QPointF(0, 0), image);
    painter.drawPixmap(
        QPointF(size.width() - badgeSize.width(), size.height() / 2.0 - badgeSize.height() / 2.0),
        badge);
    return badged;
}

AttributedText imageAndTextString(const QPixmap& image, const QString& text, qreal baselineOffset) {
    AttributedText line;
    line.appendImage(image);
    line.appendText(text, baselineOffset);
    return line;
}

AttributedText iconAndTextString(const QString& imageName, const QString& text) {
    return imageAndTextString(namedImage(imageName), text, 4.0);
}

AttributedText prettifiedDescriptionForCode(std::uint32_t code) {
    return imageAndTextString(imageForCode(code), u' ' + descriptionForCode(code), 3.0);
}

AttributedText prettifiedStringForPath(const QString& path) {
    AttributedText line;
    line.appendImage(workspaceImageForPath(path));
    line.appendText(QStringLiteral("  ") + path, 12.0);
    return line;
}

} // namespace vorn::app
