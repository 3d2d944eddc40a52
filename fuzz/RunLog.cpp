// Run-log files, read as the log window reads them: a run record of a real store whose log file
// holds the input, read by the application's run-log reader on its thread (through the tail
// reader) to the end, then the tree it made shown the way the window shows it: each item's name,
// description and details, each event's texts.

#include "FuzzSupport.h"

#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "logs/reader/Event.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"

#include <QEventLoop>

#include <stdexcept>
#include <vector>

using namespace vorn;

namespace {

struct RunStore {
    store::Model model = model::scriptsModelWithClasses();
    std::shared_ptr<store::ObjectStore> objectStore;
    QString uuid;
    QString logPath;

    RunStore() {
        model.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
        const QString path = fuzz::scratchFolder() + QStringLiteral("/runs/Vorn6Pro.vorndata");
        fuzz::writeFile(path, QByteArray());
        objectStore = store::ObjectStore::open(path, model, store::OpenMode::ReadWriteCreate).value();
        auto context = store::ObjectContext::create(objectStore).value();
        auto* script = context->insertAs<model::RunScript>(QStringLiteral("RunScript"));
        script->setToOne(u"settings", context->insert(QStringLiteral("Settings")));
        auto* run = context->insertAs<logs::RunLogReading>(QStringLiteral("RunLog"));
        run->setToOne(u"parentScript", script);
        run->setValue(u"result", 0);
        if (!context->save()) throw std::runtime_error("cannot save the run's store");
        uuid = run->uuid();
        logPath = run->logFilePath().value();
    }

    // The record as a fresh window finds it, its file not read yet.
    std::unique_ptr<store::ObjectContext> freshContext(logs::RunLogReading*& run) const {
        auto context = store::ObjectContext::create(objectStore).value();
        auto found = context->fetch(QStringLiteral("RunLog"));
        run = found && found->size() == 1 ? dynamic_cast<logs::RunLogReading*>(found->first()) : nullptr;
        return context;
    }
};

void showTree(logs::LogItem* root) {
    std::vector<logs::LogItem*> pending{root};
    while (!pending.empty()) {
        logs::LogItem* item = pending.back();
        pending.pop_back();
        (void)item->displayName();
        (void)item->subpath();
        (void)item->description();
        (void)item->details();
        for (logs::Event* event : item->events()) {
            (void)event->severity();
            (void)event->summaryString();
            (void)event->shortSummaryString();
            (void)event->rootString();
            (void)event->details();
        }
        for (logs::LogItem* child : item->children())
            pending.push_back(child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    static const RunStore runs;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    fuzz::writeFile(runs.logPath, bytes);
    // The same bytes as the details file: the offsets the log names then lead somewhere.
    fuzz::writeFile(runs.logPath + QStringLiteral("-D"), bytes);

    logs::RunLogReading* run = nullptr;
    const std::unique_ptr<store::ObjectContext> context = runs.freshContext(run);
    if (!run) std::abort();
    QEventLoop loop;
    QObject::connect(run, &logs::RunLogReading::viewResetRequested, &loop, &QEventLoop::quit);
    logs::LogItem* root = run->rootLogItem();
    loop.exec();
    (void)run->severityCounts();
    showTree(root);
    return 0;
}
