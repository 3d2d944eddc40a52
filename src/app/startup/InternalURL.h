#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vorn::app {

// What a link of the application's own scheme ("vornpro://<command>[/<argument>]") asks for.
enum class InternalCommand {
    GeneralPrefs,        // "prefs/general", and "prefs" with any other path
    HelperPrefs,         // "prefs/helper", "helperPrefs"
    SecurityPrefs,       // "prefs/security", "securityPrefs"
    UpdatesPrefs,        // "prefs/updates"
    Help,                // "help/<anchor>"
    ReinstallHelper,     // "reinstallHelper"
    Updater,             // "updater"
    ReleaseNotes,        // "releaseNotes"
    RepairAuthorization, // "repairAuthorization"
};

struct InternalLink {
    InternalCommand command;
    // The help page's anchor; empty for the other commands.
    QString anchor;
};

// The command of a link. Nothing for a link of another scheme, of a command this application
// doesn't know, or of a help anchor that isn't made of letters, digits, '_' and '-' only (the
// anchor names a file of the help; dots, slashes and escapes must not reach the path); a
// refused anchor is logged. The command is matched without regard to case, as a URL's host is.
std::optional<InternalLink> parseInternalURL(const QUrl& url);

// Whether a link that came from outside the application (another program's, a web page's) may
// carry the command: only panes of the preferences and help pages. The others run programs as
// root or go out to the network, which only the application's own links may start.
bool mayComeFromOutside(InternalCommand command);

} // namespace vorn::app
