/*
 * Turns a script's status in the run queue into what the user sees: a short text, an image name or
 * an icon. Nothing is stored; each call asks the queue afresh, so callers have to ask again when
 * the status changes. The icon is made from the image name, which falls back to the script's kind
 * when the queue has nothing to show.
 */
#include "app/window/StatusTransformers.h"

#include "app/base/ScriptQueue.h"
#include "app/base/ScriptsController.h"
#include "app/roots/NamedImages.h"
#include "app/runs/RunQueueDisplay.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"

namespace vorn::app {

QString statusMessage(const ScriptQueue& queue, const QString& uuid) {
    if (uuid.isEmpty()) return {};
    switch (queue.scriptStatus(uuid)) {
    case kNotQueued: return localizedString("Idle");
    case kPreviewQueued:
    case kRunQueued: return localizedString("Queued");
    case kRunning:
    case kPreviewing: return RunQueueDisplay::currentActionText(queue.currentAction(uuid));
    case kPreviewShown: return localizedString("Preview ready");
    default: return {};
    }
}

namespace {

// Searches the arranged scripts one by one for the uuid. A script of any other kind gives the
// empty name, just as an unknown uuid does.
QString imageForScript(const ScriptsController& scripts, const QString& uuid) {
    for (const model::Script* script : scripts.arrangedObjects()) {
        if (script->uuid() != uuid) continue;
        if (script->entityName() == QLatin1String("RunScript")) return QStringLiteral("Script16");
        if (script->entityName() == QLatin1String("BatchScript"))
            return QStringLiteral("BatchScript16");
    }
    return {};
}

} // namespace

QString queueStatusImageName(const ScriptQueue& queue, const ScriptsController& scripts,
                             const QString& uuid) {
    switch (queue.scriptStatus(uuid)) {
    case kPreviewQueued:
    case kRunQueued: return QStringLiteral("statQueued");
    case kRunning:
    case kPreviewing: return QStringLiteral("statRunning");
    case kPreviewShown: return QStringLiteral("statPreview");
    // A script that isn't queued lands here, so an idle one shows its kind.
    default: return imageForScript(scripts, uuid);
    }
}

QIcon queueStatusIcon(const ScriptQueue& queue, const ScriptsController& scripts,
                      const QString& uuid) {
    const QString name = queueStatusImageName(queue, scripts, uuid);
    // An empty name gives a null icon without a lookup.
    return name.isEmpty() ? QIcon() : namedIcon(name);
}

} // namespace vorn::app
