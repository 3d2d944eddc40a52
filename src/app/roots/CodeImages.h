#pragma once

#include "app/base/AttributedText.h"

#include <QPixmap>
#include <QString>

#include <cstdint>

namespace vorn::app {

// The 16-pixel picture of an event: a warning or an error by the event's severity; among the
// successes, a deletion (codes 0 and 1) or a copy (codes 2 to 4) by what was done, any other
// a success. None for an event of another severity.
QPixmap imageForCode(std::uint32_t code);

// The 16-pixel picture of an item's action: nothing, excluded, delete, copy, conflict, error;
// none for 6 to 10; a copy for 11 and above (the copies to a given root in the log).
QPixmap imageForAction(int action);

// A new picture: the image with the badge over its right side, the badge standing out by half
// its width and centred vertically.
QPixmap badgeImage(const QPixmap& image, const QPixmap& badge);

// The image followed by the text, the text (not the image) raised by the offset.
AttributedText imageAndTextString(const QPixmap& image, const QString& text, qreal baselineOffset);
// The same with a named image, raised by 4.
AttributedText iconAndTextString(const QString& imageName, const QString& text);

// An event's picture and, after a space, its text.
AttributedText prettifiedDescriptionForCode(std::uint32_t code);
// A path's icon and the path beside its middle.
AttributedText prettifiedStringForPath(const QString& path);

} // namespace vorn::app
