#pragma once

class QWidget;

namespace vorn::widgets {

// Makes a window at least as tall as its layout needs at its present width. A window that
// gains a line while shown (a warning that appears, a text that wraps) keeps its size by
// itself, and what no longer fits is cut off.
void growToFitContents(QWidget& window);

} // namespace vorn::widgets
