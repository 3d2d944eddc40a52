#pragma once

#include "app/base/AttributedText.h"

#include <QPixmap>

namespace vorn::model {
class Root;
class VolumeRoot;
} // namespace vorn::model

namespace vorn::app {

// How the application shows roots: the icon of each kind, and a one-line description that
// follows the chain to the folder that matters ("Documents on [disk] Backup").

// The root's icon: a folder's own, a volume's (or the folder on it), a list's; none for an
// unset root. Icons kept with the root stand in for places that are away.
QPixmap rootIcon(const model::Root& root);
// The icon of a volume root's volume: the one kept with it, else the mounted volume's, else a
// generic disk, disk image or server.
QPixmap volumeIcon(const model::VolumeRoot& root);

// The description, with a 16-pixel icon in front when leadingIcon is set. A folder on a volume
// reads as the folder, " on ", the volume's icon and its name.
AttributedText attributedStringValueWithLeadingIcon(const model::Root& root, bool leadingIcon);
// The text of the description with a leading icon, made without drawing or looking up any icon.
QString descriptionText(const model::Root& root);

// The root's icon and, beside its middle, its text.
AttributedText prettifiedStringForRoot(const model::Root& root);

} // namespace vorn::app
