#pragma once

#include "core/ipc/EngineClient.h"
#include "core/util/Error.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vorn::app {

// What one tick of the run queue's poll learns from an engine: its run status, and for the
// engine whose script is on show also what the status line, item line and bar show.
struct EngineReading {
    int runStatus = 0;
    bool shown = false; // the rest was read
    int currentItemAction = 0;
    QString currentItemPath; // empty when the engine names no item
    quint64 bytesTotal = 0;
    quint64 bytesComplete = 0; // read only when there is a total
};

// How a reading ended. A slow answer is no news for that tick, never a dead engine: only the
// engine's name losing its owner, a refused owner or an exception the engine raised counts as
// death.
enum class ReadingOutcome { Read, NoNews, Dead };
ReadingOutcome outcomeOfFailedCall(const Error& error);

using ReadingDone =
    std::function<void(ReadingOutcome outcome, const EngineReading& reading, const Error& error)>;

// Reads the engine asynchronously, one call at a time, so that at most one of the queue's calls
// is outstanding per engine; `done` is called once, on context's event loop (never once context
// is gone), and the first failing call ends the reading.
void readEngine(std::shared_ptr<const ipc::EngineClient> engine, bool shown, QObject* context,
                ReadingDone done);

} // namespace vorn::app
