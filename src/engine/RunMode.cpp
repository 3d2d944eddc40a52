#include "engine/RunMode.h"

#include "core/auth/AuthFile.h"
#include "core/model/Script.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"
#include "engine/EngineProcess.h"
#include "engine/ProcessIdentity.h"
#include "engine/run/EngineBatchScript.h"
#include "engine/run/EngineRunScript.h"
#include "engine/run/RunEvents.h"
#include "engine/run/RunLauncher.h"
#include "engine/runlog/RunLogWriting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace vorn::engine {

namespace {

constexpr int kServeSliceMs = 10'000;

store::Model engineModel() {
    store::Model model = model::scriptsModelWithClasses();
    model.setClass<EngineRunScript>(QStringLiteral("RunScript"));
    model.setClass<EngineBatchScript>(QStringLiteral("BatchScript"));
    model.setClass<RunLogWriting>(QStringLiteral("RunLog"));
    return model;
}

// Serves in slices until the run is over; a finished run wakes the loop at once.
void serveUntilDone(EngineProcess& process) {
    QEventLoop loop;
    QObject::connect(&RunEvents::instance(), &RunEvents::runCompleted, &loop, [&process, &loop] {
        // The server's exit rule takes this over once clients can connect.
        process.keepRunning = false;
        loop.quit();
    }, Qt::QueuedConnection);
    while (process.keepRunning) {
        QTimer::singleShot(kServeSliceMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

int runMode(int argc, char** argv) {
    EngineProcess& process = engineProcess();
    process.storePath = QString::fromUtf8(argv[1]);
    if (process.storePath.toUtf8() != QByteArray(argv[1]) || !QFileInfo::exists(process.storePath)) {
        logMessage(QStringLiteral("Store didn't exist: %1").arg(process.storePath));
        return 1;
    }
    process.interactive = argc > 3;

    // Become the run's user before anything of the store is opened.
    auto owner = storeOwnerForRun(process.storePath);
    if (!owner) {
        logMessage(owner.error().toString());
        return 1;
    }
    const bool runAsRoot = !owner->accountName.isEmpty() && auth::userHasAuth(owner->accountName);
    if (const Status switched = becomeUserForRun(*owner, runAsRoot); !switched.ok()) {
        logMessage(QStringLiteral("Couldn't setuid!"));
        return 1;
    }

    QCoreApplication::setSetuidAllowed(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vorn Engine"));
    UserDefaults::setStandardProgram(QStringLiteral("Vorn Engine"));
    UserDefaults::standard().registerDefaults({{QStringLiteral("ExcludeFinderInfoXattr"), QStringLiteral("NO")}});

    process.model = engineModel();
    auto opened = store::ObjectStore::open(process.storePath, process.model, store::OpenMode::ReadWrite);
    auto context = opened.ok() ? store::ObjectContext::create(opened.value()) : Result<std::unique_ptr<store::ObjectContext>>(opened.error());
    if (!context) {
        logMessage(QStringLiteral("Couldn't create managed object context"));
        logMessage(context.error().toString());
        return 1;
    }
    process.store = opened.value();
    process.context = std::move(context).value();
    process.context->setMergePolicy(store::MergePolicy::ObjectTrumps);
    process.context->setStalenessInterval(0.001);

    const QString identifier = QString::fromUtf8(argv[2]);
    auto found = process.context->fetch(QStringLiteral("Script"),
                                        store::Predicate::equals(QStringLiteral("uuid"), identifier) ||
                                            store::Predicate::equals(QStringLiteral("name"), identifier));
    if (found.ok() && found->size() > 1) {
        logMessage(QStringLiteral("Ambiguous script identifier given: %1").arg(identifier));
        return 1;
    }
    auto* script = found.ok() && found->size() == 1 ? dynamic_cast<model::Script*>(found->first()) : nullptr;
    if (!script) {
        logMessage(QStringLiteral("Couldn't find any scripts matching: %1").arg(identifier));
        return 1;
    }

    if (!process.interactive) startInNewThread(*script, RunRequest::Run);
    serveUntilDone(process);
    return 0;
}

} // namespace vorn::engine
