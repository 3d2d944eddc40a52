#pragma once

#include <QColor>
#include <QPalette>

namespace vorn::widgets {

// The colour of text that warns (a value beyond what there is room for). No palette role is
// red, so it is a red made from the palette: dark where the palette's Text is darker than its
// Base, light where it is lighter, so that it reads on the Base in every theme.
QColor negativeTextColor(const QPalette& palette);

} // namespace vorn::widgets
