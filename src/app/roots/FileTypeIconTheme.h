#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace vorn::app {

// Makes sure the icons of file types can be found. A session without a desktop's settings (a
// bare window manager, say) leaves the icon theme at "hicolor", which holds no icons of file
// types: every file would show the same stand-in. When the theme in use has none, an installed
// theme that has them (one whose icons the shared MIME database's names find) becomes the
// fallback theme. Looked at again only once the themes have been changed. Answers the fallback
// chosen, or an empty string when none was needed or none is installed.
QString ensureFileTypeIcons();

// The icon of the first of the theme icon names (as the shared MIME database gives them) that
// the themes in use have, file types' icons made sure of first; a null icon when they have none.
QIcon fileTypeIcon(const QStringList& names);

} // namespace vorn::app
