#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vorn::app {

// The help book installed with the programs: "index.html" and one page "<anchor>.html" for each
// help anchor, in the help folder of the resources (share/vorn/help, the same in the build tree).

QString helpBookFolder();
QString helpIndexPage();

// The page of an anchor. Only a plain name (letters, digits, "-" and "_") is an anchor, so that
// none can reach outside the book; none for any other text.
std::optional<QString> helpPageForAnchor(const QString& anchor);

// Open the anchor's page, or the index, in the desktop's browser. A page that isn't installed,
// or an anchor that is no plain name, is logged as "Couldn't open help (Vorn Help:<anchor>):
// <error number>" and answers false.
bool openHelpPage(const QString& anchor);
bool openHelpIndex();

} // namespace vorn::app
