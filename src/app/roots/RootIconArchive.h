#pragma once

#include <QByteArray>
#include <QPixmap>

namespace vorn::model {
class Root;
}

namespace vorn::app {

// A root keeps the icon of its place as it looked when the root was made ("iconData"), so that
// it can be shown while the place is away. The icon is stored as a keyed archive holding the
// image as PNG data.
QByteArray archivedImage(const QPixmap& image);
// The image of such an archive; a null pixmap for anything else.
QPixmap unarchivedImage(const QByteArray& archive);

// Gives the root a new icon object holding the image.
void setStoredIcon(model::Root& root, const QPixmap& image);
// The icon the root keeps; a null pixmap when it keeps none or none that can be read.
QPixmap storedIcon(const model::Root& root);

} // namespace vorn::app
