/*
 * Tells a plain delete key press from one with modifiers.
 */
#include "widgets/DeleteKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace vorn::widgets {

bool isDeleteKey(const QKeyEvent& event) {
    // Keypad Delete passes because its flag is masked out; Shift+Delete stops here.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    return event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace ||
           event.matches(QKeySequence::Delete);
}

} // namespace vorn::widgets
