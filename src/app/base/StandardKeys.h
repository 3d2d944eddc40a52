#pragma once

#include <QKeySequence>
#include <QList>

class QWidget;

namespace vorn::app {

// The desktop's keys for a standard command, or the usual ones where its theme names none (a
// theme with another desktop's key scheme has no key to quit, for one): Ctrl+Q to quit, Ctrl+W
// to close.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key);

// A window of its own (the preferences, a document) closes with Escape and with the desktop's
// Close keys (Ctrl+W) while it is active, as its title bar's button closes it.
void closeWithStandardKeys(QWidget& window);

} // namespace vorn::app
