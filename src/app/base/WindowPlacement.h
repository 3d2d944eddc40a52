#pragma once

class QWidget;

namespace vorn::app {

// Centres the window on its screen (the primary one while it has none).
void centerOnScreen(QWidget& window);

// Shows the window in front of the others, with the keyboard's focus.
void bringToFront(QWidget& window);

} // namespace vorn::app
