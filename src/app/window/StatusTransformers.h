#pragma once

#include <QIcon>
#include <QString>

namespace vorn::app {

class ScriptQueue;
class ScriptsController;

// A script's place in the run queue as a short text: "Idle", "Queued", what it is doing while it
// runs or previews, "Preview ready". An empty uuid gives the empty text.
QString statusMessage(const ScriptQueue& queue, const QString& uuid);

// The name of the image of a script's place in the run queue: "statQueued", "statRunning",
// "statPreview", else its kind's ("Script16", "BatchScript16"); empty when the uuid is no listed
// script's.
QString queueStatusImageName(const ScriptQueue& queue, const ScriptsController& scripts,
                             const QString& uuid);
QIcon queueStatusIcon(const ScriptQueue& queue, const ScriptsController& scripts,
                      const QString& uuid);

} // namespace vorn::app
