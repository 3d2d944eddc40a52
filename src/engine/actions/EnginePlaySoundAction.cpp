#include "engine/actions/EnginePlaySoundAction.h"

#include "core/util/Log.h"
#include "core/util/SoundFiles.h"
#include "engine/actions/StoreOwnerSession.h"

namespace vorn::engine {

namespace {

// The sound server's player first; the plain ALSA player where there is no sound server.
const QStringList kPlayers = {QStringLiteral("paplay"), QStringLiteral("aplay")};

} // namespace

void EnginePlaySoundAction::actWithScript(model::Script& script) {
    const QString name = soundName();
    const std::optional<QString> file =
        sounds::findSoundFile(name, sounds::soundFolders(sounds::systemSoundsRoot()));
    if (!file) {
        logMessage(QStringLiteral("Couldn't find sound file for sound named: %1").arg(name));
        return;
    }
    // A player started as this process could be root's, outside any user's session.
    const std::optional<StoreOwnerSession> session = storeOwnerSession(script);
    if (!session) {
        logMessage(
            QStringLiteral("Couldn't play sound %1: the store's owner is unknown").arg(name));
        return;
    }
    const ToolOptions& options = session->toolOptions;
    QStringList failures;
    for (const QString& player : kPlayers) {
        const Result<ToolResult> played = ToolRunner::run(player, {*file}, options);
        if (played && played->succeeded()) return;
        failures.append(
            played ? QStringLiteral("%1 ended with status %2").arg(player).arg(played->exitCode)
                   : played.error().toString());
    }
    logMessage(QStringLiteral("Couldn't play sound, exception thrown: %1")
                   .arg(failures.join(QStringLiteral("; "))));
}

} // namespace vorn::engine
