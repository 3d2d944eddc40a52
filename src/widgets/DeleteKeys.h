#pragma once

class QKeyEvent;

namespace vorn::widgets {

// Whether a key press asks to delete a list's selection: Delete or Backspace, or the desktop's
// own Delete key, pressed without a modifier (the keypad's flag aside).
bool isDeleteKey(const QKeyEvent& event);

} // namespace vorn::widgets
