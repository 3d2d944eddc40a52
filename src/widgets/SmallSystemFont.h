#pragma once

#include <QFont>

namespace vorn::widgets {

// The font of small controls beside `regular`: the same family at eleven thirteenths of its size,
// the proportion of small controls to regular ones, rounded to whole points.
QFont smallSystemFont(const QFont& regular);

} // namespace vorn::widgets
