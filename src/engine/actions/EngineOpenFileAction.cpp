/*
 * Carries out an open action in one of two ways. The stored text is first refused if it holds a
 * NUL, then read as a URL; a local executable is run and waited for, while anything else is passed
 * to xdg-open in the store owner's session. Failures are logged and don't reach the caller, as
 * actWithScript returns nothing; a refused or failed open also adds an event to the current run
 * log, if there is one.
 */
#include "engine/actions/EngineOpenFileAction.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "engine/actions/ProgramWait.h"
#include "engine/actions/StoreOwnerSession.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

constexpr qint32 kEventCouldntOpenActionItem = 44;
const QString kOpenFailedLoc = QStringLiteral("6B8E2F14-93C7-4A5D-B0E8-2D71C4F9A635");
// xdg-open hands the item to its application and returns; one that hangs is given up on.
constexpr int kOpenTimeoutMs = 60'000;

// Opens the URL as the store's owner; the failure code when it couldn't be opened.
std::optional<int> openInOwnersSession(const model::Script& script, const QString& urlText) {
    const std::optional<StoreOwnerSession> session = storeOwnerSession(script);
    // Without a known session nothing is started, since the opener would otherwise run as this
    // process.
    if (!session) return -1;
    ToolOptions options = session->toolOptions;
    options.timeoutMs = kOpenTimeoutMs;
    const Result<ToolResult> opened =
        ToolRunner::run(QStringLiteral("xdg-open"), {urlText}, options);
    if (!opened) {
        logMessage(opened.error().toString());
        // A code of 0 is replaced by -1, so that the event never reports a failure under the
        // number for success.
        return opened.error().code() != 0 ? opened.error().code() : -1;
    }
    // What the opener says goes to the engine's log, never to the output the engine inherited.
    if (const QByteArray said = opened->standardError.trimmed(); !said.isEmpty())
        logMessage(QStringLiteral("xdg-open: %1").arg(QString::fromLocal8Bit(said)));
    if (opened->crashed) return -1;
    if (opened->exitCode != 0) return opened->exitCode;
    return std::nullopt;
}

} // namespace

QUrl EngineOpenFileAction::urlFromText(const QString& text) {
    // A path isn't parsed as a URL: in "/tmp/a#b" QUrl would take "b" for a fragment and lose it
    // from the path.
    if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(text);
    return QUrl(text);
}

std::optional<QString> EngineOpenFileAction::programToRunAndWait(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // The regular-file test is needed because folders usually carry the execute bit too. stat
    // follows links, so a link to a program counts as one, and access judges by the real uid,
    // which becomeUserForRun has set by now.
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(encoded.constData(), X_OK) != 0)
        return std::nullopt;
    const QFileInfo file(path);
    // suffix() is the part after the last dot, so an executable "Tool.app" is opened, while
    // "Tool.app.sh" is run.
    if (file.fileName() == QLatin1String("applet") || file.suffix() == QLatin1String("app"))
        return std::nullopt;
    return path;
}

void EngineOpenFileAction::actWithScript(model::Script& script) {
    const QString text = url();
    if (text.isEmpty()) return;
    // The system would open only the part before a NUL: another file than the one named.
    if (text.contains(QChar(0))) {
        QString shown = text;
        // Writes each NUL as a visible backslash and 0, so the log shows the whole text.
        shown.replace(QChar(0), QStringLiteral("\\0"));
        logMessage(QStringLiteral("Refused to open %1: the path holds a NUL").arg(shown));
        if (model::AbstractRunLog* log = script.currentRunLog())
            log->logGlobalEvent(kEventCouldntOpenActionItem,
                                Error::posix(EINVAL,
                                             QStringLiteral("0D5A8C36-7E19-4B62-93F0-A4C1E7B25D08"),
                                             QStringLiteral("The path %1 holds a NUL").arg(shown)),
                                {{QStringLiteral("URLString"), shown}});
        return;
    }
    const QUrl target = urlFromText(text);

    if (const std::optional<QString> program = programToRunAndWait(target)) {
        script.setCurrentItemPath(
            localizedObjectFormat("Waiting for %@ to finish...", {QFileInfo(*program).fileName()}));
        // The cancel test is passed as a callable, so it gives the script's state at each call and
        // not the one at the start.
        if (const Status ran =
                runProgramAndWait(*program, [&script] { return script.shouldCancel(); });
            !ran)
            logMessage(
                QStringLiteral(
                    "Caught exception launching item (649E079E-9BFD-43CF-876C-52E1AB343D24): %1")
                    .arg(ran.error().toString()));
        // Reached after a failed run as well, so the waiting message doesn't outlast the action.
        script.setCurrentItemPath(QString());
        return;
    }

    // The opener gets the stored text itself, not target: a bare path stays a bare path.
    if (const std::optional<int> failure = openInOwnersSession(script, text)) {
        if (model::AbstractRunLog* log = script.currentRunLog())
            log->logGlobalEvent(
                kEventCouldntOpenActionItem,
                Error(errorDomain::osStatus, *failure, kOpenFailedLoc,
                      {{kErrorDescriptionKey, QStringLiteral("Couldn't open %1").arg(text)}}),
                {{QStringLiteral("URLString"), text}});
    }
}

} // namespace vorn::engine
