/*
 * Shows a file in the desktop's file manager through an asynchronous D-Bus call, and falls back to
 * opening its folder with xdg-open. The outcome is told once, through a callback that may run
 * before revealInFileManager() returns or later from the event loop.
 */
#include "logs/inspector/FileReveal.h"

#include "core/util/Log.h"
#include "core/util/ToolRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vorn::logs {

namespace {

constexpr int kFileManagerTimeoutMs = 1000;

// For /tmp/a/b.txt this opens /tmp/a. True means that xdg-open was started, not that a window
// appeared.
bool openFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    QProcess opener;
    opener.setProgram(ToolRunner::programPath(QStringLiteral("xdg-open")));
    // Encoded as a URI, so that a folder named "my files" is passed on as my%20files.
    opener.setArguments({QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    opener.setStandardInputFile(QProcess::nullDevice());
    if (opener.startDetached()) return true;
    logMessage(QStringLiteral("Couldn't start xdg-open for %1").arg(folder));
    return false;
}

} // namespace

void revealInFileManager(const QString& path, QObject* context,
                         std::function<void(RevealRoute)> done) {
    // Holds its own copy of the callback, since the answer comes after this function has returned.
    // An empty callback is skipped.
    const auto tell = [done](RevealRoute route) {
        if (done) done(route);
    };
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nothing to wait for: the fallback runs at once and the
    // callback is called before this function returns.
    if (!bus.isConnected()) {
        tell(openFolderOf(path) ? RevealRoute::FolderOpened : RevealRoute::Failed);
        return;
    }
    // The context is the watcher's parent and the connection's context, so once it is destroyed no
    // answer is delivered.
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, path, tell](QDBusPendingCallWatcher*) {
                         // Deletion waits for the event loop, so the reply can still be read from
                         // the watcher below.
                         watcher->deleteLater();
                         const QDBusPendingReply<> reply = *watcher;
                         if (!reply.isError()) {
                             tell(RevealRoute::FileManager);
                             return;
                         }
                         // A file manager that is there but slow may still show the file.
                         if (reply.error().type() == QDBusError::NoReply ||
                             reply.error().type() == QDBusError::Timeout) {
                             tell(RevealRoute::NoAnswer);
                             return;
                         }
                         // Other errors, such as no owner for the name, mean that nothing will
                         // show the file, so the folder is opened.
                         tell(openFolderOf(path) ? RevealRoute::FolderOpened
                                                 : RevealRoute::Failed);
                     });
}

} // namespace vorn::logs
