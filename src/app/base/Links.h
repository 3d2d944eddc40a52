#pragma once

#include <QString>
#include <QUrl>

namespace vorn::app {

// Rich text of the text that links, over its whole length, to the URL, underlined. It carries no
// colour: shown through showLinkedText, it takes the widget's palette's link colour.
QString makeLink(const QString& text, const QUrl& url);

// A link of the application's own scheme: "vornpro://" followed by the command.
QString makeVornLink(const QString& text, const QString& command);

} // namespace vorn::app
