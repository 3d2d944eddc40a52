/*
 * Checks an address against the permitted kinds, then hands it to xdg-open as a detached process,
 * logging either failure.
 */
#include "app/base/BrowserOpening.h"

#include "core/util/Log.h"
#include "core/util/ToolRunner.h"

#include <QProcess>

namespace vorn::app {

bool isOpenableInBrowser(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // An http or https address without a host names no page, so it is refused.
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                     !url.host().isEmpty();
    return url.isValid() && (web || url.isLocalFile());
}

bool openInBrowser(const QUrl& url) {
    if (!isOpenableInBrowser(url)) {
        logMessage(QStringLiteral("Not opening \"%1\": not a web page or a local file")
                       .arg(url.toString()));
        return false;
    }
    QProcess opener;
    opener.setProgram(ToolRunner::programPath(QStringLiteral("xdg-open")));
    opener.setArguments({url.toString(QUrl::FullyEncoded)});
    opener.setStandardInputFile(QProcess::nullDevice());
    // True means only that xdg-open started; whether a page appeared isn't known here.
    if (opener.startDetached()) return true;
    logMessage(QStringLiteral("Couldn't start xdg-open for %1").arg(url.toString()));
    return false;
}

} // namespace vorn::app
