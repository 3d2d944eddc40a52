#pragma once

#include <QImage>
#include <QPalette>

namespace vorn::widgets {

class KQSplitView;

// A divider image drawn from the palette: a round grip on nothing, square so that it serves
// both orientations (a coupled nested split view draws its parent's).
QImage dividerGrip(const QPalette& palette, int size);

// Makes the split view's dividers draggable, with their resize cursors: dividers of that
// thickness carrying the grip, drawn anew whenever the split view's palette changes.
void giveDividerGrip(KQSplitView& view, int thickness);

} // namespace vorn::widgets
