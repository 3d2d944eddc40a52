/*
 * Reads a link in steps: its scheme must be the application's own, then its host picks the
 * command. Only the hosts "prefs" and "help" have their path read, each by a helper of its own;
 * the other hosts are looked up in a table. Parsing doesn't judge where a link came from, so a
 * link from outside has to be put to mayComeFromOutside() with the parsed command before it is
 * acted on.
 */
#include "app/startup/InternalURL.h"

#include "app/base/ApplicationIdentity.h"
#include "core/util/Log.h"

#include <QRegularExpression>

namespace vorn::app {

namespace {

// Always answers a link: "/Updates" finds its pane whatever the case, while "/updates/", an empty
// path or an unknown one matches no row and opens the general pane.
std::optional<InternalLink> prefsLink(const QString& path) {
    static const struct {
        const char* path;
        InternalCommand command;
    } panes[] = {
        {"/general", InternalCommand::GeneralPrefs},
        {"/helper", InternalCommand::HelperPrefs},
        {"/security", InternalCommand::SecurityPrefs},
        {"/updates", InternalCommand::UpdatesPrefs},
    };
    for (const auto& pane : panes)
        if (path.compare(QLatin1String(pane.path), Qt::CaseInsensitive) == 0)
            return InternalLink{pane.command, {}};
    return InternalLink{InternalCommand::GeneralPrefs, {}};
}

std::optional<InternalLink> helpLink(const QUrl& url) {
    // At least one character is needed, so a help link without an anchor is refused as well.
    static const QRegularExpression plainAnchor(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The path as it was written, escapes and all, so that an escaped slash or dot is refused
    // too rather than decoded into the file's name.
    const QString anchor = url.path(QUrl::FullyEncoded).mid(1);
    if (!plainAnchor.match(anchor).hasMatch()) {
        logMessage(QStringLiteral("Refused the help link %1: its anchor isn't a plain name")
                       .arg(url.toString(QUrl::FullyEncoded)));
        return std::nullopt;
    }
    return InternalLink{InternalCommand::Help, anchor};
}

} // namespace

std::optional<InternalLink> parseInternalURL(const QUrl& url) {
    if (url.scheme().compare(kInternalURLScheme, Qt::CaseInsensitive) != 0) return std::nullopt;
    // The comparisons below are exact and rely on this lower-casing, so a host added to the table
    // must be written in lower case or it would never match.
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host == QLatin1String("prefs")) return prefsLink(url.path(QUrl::FullyDecoded));
    if (host == QLatin1String("help")) return helpLink(url);
    static const struct {
        const char* host;
        InternalCommand command;
    } commands[] = {
        {"helperprefs", InternalCommand::HelperPrefs},
        {"securityprefs", InternalCommand::SecurityPrefs},
        {"reinstallhelper", InternalCommand::ReinstallHelper},
        {"updater", InternalCommand::Updater},
        {"releasenotes", InternalCommand::ReleaseNotes},
        {"repairauthorization", InternalCommand::RepairAuthorization},
    };
    for (const auto& command : commands)
        if (host == QLatin1String(command.host)) return InternalLink{command.command, {}};
    return std::nullopt;
}

bool mayComeFromOutside(InternalCommand command) {
    // There is no default, so a compiler can warn when a new command isn't sorted here; a value
    // outside the enumeration falls to the last line and is refused.
    switch (command) {
    case InternalCommand::GeneralPrefs:
    case InternalCommand::HelperPrefs:
    case InternalCommand::SecurityPrefs:
    case InternalCommand::UpdatesPrefs:
    case InternalCommand::Help:
        return true;
    case InternalCommand::ReinstallHelper:
    case InternalCommand::Updater:
    case InternalCommand::ReleaseNotes:
    case InternalCommand::RepairAuthorization:
        return false;
    }
    return false;
}

} // namespace vorn::app
