#pragma once

#include <QIcon>

namespace vorn::widgets {

// The icon, drawn the same in every mode but Selected. In a selected row the style's own
// Selected image tints the icon toward the highlight, which all but hides a gray glyph there;
// this one paints the icon's gray parts in the application palette's HighlightedText instead,
// as the row's text is, and keeps its coloured parts and its shape. A null icon stays null.
QIcon selectionReadableIcon(const QIcon& icon);

} // namespace vorn::widgets
