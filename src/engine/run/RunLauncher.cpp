#include "engine/run/RunLauncher.h"

#include "core/model/Script.h"
#include "engine/base/OutOfMemory.h"
#include "engine/run/EngineScript.h"

#include <QThread>

#include <exception>

namespace vorn::engine {

bool startInNewThread(model::Script& script, RunRequest request, QObject* receiver,
                      std::function<void()> whenFinished) {
    RunControlled* controlled = runControlledOf(script);
    if (!controlled) return false;
    controlled->runControl().acceptRequest();
    QThread* worker = QThread::create([controlled, request] {
        try {
            if (request == RunRequest::Preview)
                controlled->preparePreviewWithInRun(false);
            else
                controlled->run();
        } catch (const std::exception& exception) {
            if (!isLackOfMemory(exception)) throw;
            // What the run had taken is freed by now, which as a rule leaves enough to record
            // why it ended; should it not, the process ends all the same.
            controlled->runControl().endForLackOfMemory();
            endForLackOfMemory();
        }
    });
    // Connected before the start, so even a worker that ends at once is reported.
    if (receiver && whenFinished)
        QObject::connect(worker, &QThread::finished, receiver, std::move(whenFinished));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

} // namespace vorn::engine
