/*
 * Maps help anchors to pages in the installed help folder and opens them through the desktop. Both
 * public open functions go through openPage, which does the file check and the logging; the index
 * skips the name check because its path is fixed.
 */
#include "app/base/HelpBook.h"

#include "core/util/Log.h"
#include "core/util/Paths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace vorn::app {

namespace {
// The help's name in the messages about it.
const QString kHelpBookName = QStringLiteral("Vorn Help");
} // namespace

QString helpBookFolder() {
    return paths::resourcesFolder() + QStringLiteral("/help");
}

QString helpIndexPage() {
    return helpBookFolder() + QStringLiteral("/index.html");
}

std::optional<QString> helpPageForAnchor(const QString& anchor) {
    // Anchored whole: "$" alone would let a name end in a line feed.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+")));
    // A name such as "../x" fails on its dots and slash, so no path is built from it.
    if (!plain.match(anchor).hasMatch()) return std::nullopt;
    return helpBookFolder() + QLatin1Char('/') + anchor + QStringLiteral(".html");
}

namespace {

bool openPage(const std::optional<QString>& page, const QString& anchor) {
    int status = 0;
    // The absent page is tested first because the later branches dereference it. The -1 marks a
    // page that exists but that the desktop didn't open.
    if (!page)
        status = EINVAL;
    else if (!QFileInfo(*page).isFile())
        status = ENOENT;
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(*page)))
        status = -1;
    if (status == 0) return true;
    logMessage(
        QStringLiteral("Couldn't open help (%1:%2): %3").arg(kHelpBookName, anchor).arg(status));
    return false;
}

} // namespace

bool openHelpPage(const QString& anchor) {
    return openPage(helpPageForAnchor(anchor), anchor);
}

bool openHelpIndex() {
    return openPage(helpIndexPage(), QStringLiteral("index"));
}

} // namespace vorn::app
