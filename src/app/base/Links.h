#pragma once

#include <QPalette>
#include <QString>
#include <QUrl>

namespace vorn::app {

// Rich text of the text that links, over its whole length, to the URL: in the palette's link
// colour and underlined, for labels and text views that show rich text.
QString makeLink(const QString& text, const QUrl& url, const QPalette& palette = QPalette());

// A link of the application's own scheme: "vornpro://" followed by the command.
QString makeVornLink(const QString& text, const QString& command, const QPalette& palette);
QString makeVornLink(const QString& text, const QString& command);

} // namespace vorn::app
