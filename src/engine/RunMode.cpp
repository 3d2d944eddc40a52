#include "engine/RunMode.h"

#include "core/auth/AuthFile.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/Notifications.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/ipc/VendedService.h"
#include "core/model/ObjectLoops.h"
#include "core/model/Script.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OpenedStoreFile.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"
#include "engine/ProcessIdentity.h"
#include "engine/actions/EngineActionClasses.h"
#include "engine/actions/EnginePowerAction.h"
#include "engine/base/EngineProcess.h"
#include "engine/base/EngineServiceName.h"
#include "engine/items/Item.h"
#include "engine/rootengines/EngineRoots.h"
#include "engine/run/DesktopNotices.h"
#include "engine/run/EngineBatchScript.h"
#include "engine/run/EngineRunScript.h"
#include "engine/runlog/RunLogWriting.h"
#include "engine/server/EngineServer.h"
#include "engine/server/PreviewItemServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace vorn::engine {

namespace {

const QString kEngineProgramName = QStringLiteral("Vorn Engine");

store::Model engineModel() {
    store::Model model = model::scriptsModelWithClasses();
    model.setClass<EngineRunScript>(QStringLiteral("RunScript"));
    model.setClass<EngineBatchScript>(QStringLiteral("BatchScript"));
    model.setClass<RunLogWriting>(QStringLiteral("RunLog"));
    registerEngineRootClasses(model);
    setEngineActionClasses(model);
    return model;
}

// Serves until the server lets the process go.
void serveUntilDone(EngineServer& server) {
    QEventLoop loop;
    QObject::connect(&server, &EngineServer::servingFinished, &loop, &QEventLoop::quit);
    // A quit before the loop runs is lost, so the server's state is asked first.
    while (!server.finishedServing())
        loop.exec();
}

// Ends the process once its work is saved. The store's saves are committed, each run's files
// have had their last write and the bus is flushed by now; tearing down the trees of a large
// preview and catalog an allocation at a time would only keep the caller waiting. The last
// notice's tool must have been started, though it isn't waited for.
[[noreturn]] void exitWhenSaved(EngineProcess& process, int status) {
    waitForNoticesStarted();
    if (process.context)
        for (store::ManagedObject* object : process.context->registeredObjects())
            if (auto* log = dynamic_cast<RunLogWriting*>(object)) log->finishWriting();
    std::fflush(nullptr);
    std::_Exit(status);
}

// A relative path names the store from the current folder; nothing in it is resolved, so the
// system opens exactly what was named.
QString absoluteStorePath(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

} // namespace

int runMode(int argc, char** argv) {
    EngineProcess& process = engineProcess();
    process.storePath = QString::fromUtf8(argv[1]);
    if (process.storePath.toUtf8() != QByteArray(argv[1]) ||
        !QFileInfo::exists(process.storePath)) {
        logMessage(QStringLiteral("Store didn't exist: %1").arg(process.storePath));
        return 1;
    }
    process.interactive = argc > 3;
    Result<std::optional<uid_t>> expectedOwner = expectedStoreOwner();
    if (!expectedOwner) {
        logMessage(expectedOwner.error().toString());
        return 1;
    }

    // The store is opened once, before the run's user is chosen: that user is the owner of the
    // file opened, and every read and write of the store goes to that same file, whatever is
    // renamed over its path meanwhile. Only a file of the user who started the engine (or of the
    // one the daemon expects) is opened at all, with that user's rights.
    const std::optional<uid_t> requiredOwner =
        ::getuid() != 0 ? std::optional<uid_t>(::getuid()) : *expectedOwner;
    auto file =
        store::OpenedStoreFile::open(absoluteStorePath(process.storePath),
                                     store::OpenedStoreFile::Access::ReadWrite, requiredOwner);
    if (!file) {
        logMessage(QStringLiteral("Refused to run on the store %1: %2")
                       .arg(process.storePath, file.error().toString()));
        return 1;
    }
    auto owner = storeOwnerForRun(**file, *expectedOwner);
    if (!owner) {
        logMessage(QStringLiteral("Refused to run on the store %1: %2")
                       .arg(process.storePath, owner.error().toString()));
        return 1;
    }
    const uid_t startedBy = ::getuid();
    const bool runAsRoot = !owner->accountName.isEmpty() && auth::userHasAuth(owner->accountName);
    if (const Status switched = becomeUserForRun(*owner, runAsRoot); !switched.ok()) {
        logMessage(QStringLiteral("Couldn't setuid!"));
        return 1;
    }

    QCoreApplication::setSetuidAllowed(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vorn Engine"));
    UserDefaults::setStandardProgram(kEngineProgramName);
    if (const QString settings =
            settingsFileForRun(*owner, startedBy, process.environmentCleaned, kEngineProgramName);
        !settings.isEmpty())
        UserDefaults::setStandardFile(settings);
    UserDefaults::standard().registerDefaults(
        {{QStringLiteral("ExcludeFinderInfoXattr"), QStringLiteral("NO")}});

    // Both buses are reached while the store is opened and read: a connection mostly waits on
    // the bus daemon's answers. Whoever asks for a bus first meanwhile waits until it is there.
    std::jthread reachBuses([] {
        (void)ipc::busIsAvailable(ipc::BusKind::Session);
        (void)ipc::busIsAvailable(ipc::BusKind::System);
    });
    process.model = engineModel();
    auto opened = store::ObjectStore::open(*file, process.model, store::OpenMode::ReadWrite);
    auto context = opened.ok() ? store::ObjectContext::create(opened.value())
                               : Result<std::unique_ptr<store::ObjectContext>>(opened.error());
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
    // The daemon names a registered store's script by its UUID, never by a name the store's
    // owner chose.
    const store::Predicate byUUID = store::Predicate::equals(QStringLiteral("uuid"), identifier);
    auto found = process.context->fetch(
        QStringLiteral("Script"),
        *expectedOwner ? byUUID
                       : byUUID || store::Predicate::equals(QStringLiteral("name"), identifier));
    if (found.ok() && found->size() > 1) {
        logMessage(QStringLiteral("Ambiguous script identifier given: %1").arg(identifier));
        return 1;
    }
    auto* script =
        found.ok() && found->size() == 1 ? dynamic_cast<model::Script*>(found->first()) : nullptr;
    if (!script) {
        logMessage(QStringLiteral("Couldn't find any scripts matching: %1").arg(identifier));
        return 1;
    }
    // A script whose objects contain themselves can't be walked: it is refused before anything
    // walks it.
    if (const Status sound = model::checkScriptLoops(*script); !sound) {
        logMessage(QStringLiteral("Refused to run on the store %1: %2")
                       .arg(process.storePath, sound.error().toString()));
        return 1;
    }
    RunControlled* controlled = runControlledOf(*script);
    if (!controlled) {
        logMessage(QStringLiteral("The engine doesn't run scripts like %1").arg(identifier));
        return 1;
    }
    // The run starts once the server is on the bus; what it begins with starts now.
    if (!process.interactive) controlled->prepareForRun();

    // An engine started by the daemon has no session bus; it serves on the system bus, where
    // the server admits only the store's owner and root.
    EngineServer::Setting setting;
    setting.bus =
        ipc::busIsAvailable(ipc::BusKind::Session) ? ipc::BusKind::Session : ipc::BusKind::System;
    setting.interactive = process.interactive;
    setting.storeOwner = owner->uid;
    EngineServer server(*script, setting);
    // The preview's items are served beside the server, to the same callers.
    PreviewItemServer previewItems({[script] { return script->runStatus(); },
                                    [controlled] { return controlled->previewRoots(); }},
                                   CallerAdmission(setting.bus, setting.storeOwner));
    server.setPreviewItems(&previewItems);
    auto vended = vendEngineServer(setting.bus, ipc::kEngineServerPath, &server,
                                   QDBusConnection::ExportAllSlots);
    if (!vended) {
        logMessage(QStringLiteral("Couldn't vend engine server"));
        logMessage(vended.error().toString());
        return 1;
    }
    if (const Status added = vended.value()->addObject(ipc::kPreviewItemsPath, &previewItems,
                                                       QDBusConnection::ExportAllSlots);
        !added)
        logMessage(
            QStringLiteral("Couldn't vend the preview items: %1").arg(added.error().toString()));
    server.finishTellingDaemon();
    if (const Status posted = ipc::postNotification(
            {ipc::kEngineStartedNotification, vended.value()->serviceName(), {}},
            ipc::Reach::AllSessions);
        !posted)
        logMessage(
            QStringLiteral("Couldn't announce the engine: %1").arg(posted.error().toString()));

    if (!process.interactive && !server.startRun()) {
        logMessage(QStringLiteral("Couldn't start the run of %1").arg(script->name()));
        return 1;
    }
    serveUntilDone(server);

    // The relayed end of the run must reach the bus before the process goes.
    ipc::flushBus(ipc::BusKind::Session);
    ipc::flushBus(ipc::BusKind::System);
    // A shut-down or sleep that an after-action asked for waits until the work is done.
    EnginePowerAction::executePostponedPowerAction();
    exitWhenSaved(process, 0);
}

} // namespace vorn::engine
