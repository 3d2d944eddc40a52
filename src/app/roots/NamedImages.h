#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vorn::app {

// The images the windows name by role and size ("Success16", "Warning32", "Act_Copy16",
// "statQueued"...). Each name stands for an icon of the desktop's theme, taken at the name's
// pixel size; where the theme has none, a small picture of the application's own stands in.

// Every name the table knows.
QStringList namedImageNames();
// The pixel size of a name (0 for a name the table doesn't know).
int namedImageSize(const QString& name);
// The icon of a name: the theme's, else the fallback; a null icon for an unknown name.
QIcon namedIcon(const QString& name);
// The image of a name at its size; a null pixmap for an unknown name.
QPixmap namedImage(const QString& name);

} // namespace vorn::app
