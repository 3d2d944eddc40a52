#pragma once

#include <QString>

class QLabel;
class QTextBrowser;

namespace vorn::app {

// Shows rich text in a label or a text view with every link in the widget's own palette's link
// colour, now and again whenever that palette changes (the desktop switching between its light
// and dark schemes while the application runs). The toolkit fixes a link's colour, from the
// application's palette, when it reads the text, so the text is read again at each change.
void showLinkedText(QLabel& label, const QString& html);
void showLinkedText(QTextBrowser& view, const QString& html);

} // namespace vorn::app
