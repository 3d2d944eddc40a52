#include "engine/run/RunLauncher.h"

#include "core/model/Script.h"
#include "engine/run/EngineScript.h"

#include <QThread>

namespace vorn::engine {

bool startInNewThread(model::Script& script, RunRequest request, QObject* receiver,
                      std::function<void()> whenFinished) {
    RunControlled* controlled = runControlledOf(script);
    if (!controlled) return false;
    controlled->runControl().acceptRequest();
    QThread* worker = QThread::create([controlled, request] {
        if (request == RunRequest::Preview)
            controlled->preparePreviewWithInRun(false);
        else
            controlled->run();
    });
    // Connected before the start, so even a worker that ends at once is reported.
    if (receiver && whenFinished)
        QObject::connect(worker, &QThread::finished, receiver, std::move(whenFinished));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

} // namespace vorn::engine
