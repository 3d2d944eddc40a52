#pragma once

#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "engine/runlog/RunLogWriting.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/Event.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"
#include "support/TempDir.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vorn::test {

// One script store opened twice, as the two programs open it: by the engine, whose records are
// the real run-log writers, and by the application, whose records are run-log readers. A test
// writes a run through the writer, saves, and reads the run back through the reader.
class ReaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        writerModel.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
        readerModel.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
        readerModel.setClass<logs::BatchRunLogReading>(QStringLiteral("BatchRunLog"));
        writer = openContext(writerModel);
        script = insert<model::RunScript>("RunScript");
        script->setToOne(u"settings", insert<model::Settings>("Settings"));
        run = newRun();
    }

    std::unique_ptr<store::ObjectContext> openContext(const store::Model& model) {
        auto opened = store::ObjectStore::open(storePath, model, store::OpenMode::ReadWriteCreate);
        EXPECT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        auto made = store::ObjectContext::create(opened.value());
        EXPECT_TRUE(made.ok()) << made.error().toString().toStdString();
        return std::move(made).value();
    }

    template <typename T = store::ManagedObject> T* insert(const char* entity) {
        return dynamic_cast<T*>(writer->insert(QString::fromLatin1(entity)));
    }

    // A record in progress with its files begun, as the engine starts a run.
    engine::RunLogWriting* newRun() {
        auto* log = insert<engine::RunLogWriting>("RunLog");
        log->setToOne(u"parentScript", script);
        EXPECT_TRUE(log->openLogFileAndWriteHeader());
        EXPECT_EQ(log->logDetailsDictionary(QVariantMap()), 4u);
        saveWriter();
        return log;
    }

    model::Root* addRoot(const QString& lastSeen, bool master = false) {
        auto* root = insert<model::Root>("PathRoot");
        root->setValue(u"order", script->rootsArray().size());
        root->setValue(u"lastSeenFSPath", lastSeen);
        script->addToMany(u"roots", root);
        if (master) script->setToOne(u"masterRoot", root);
        saveWriter();
        return root;
    }

    void saveWriter() {
        const Status saved = writer->save();
        ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    }

    // The run ends as the engine ends it: counts stored, result 0, saved.
    void endRun(int result = 0) {
        run->endRun();
        run->setResult(result);
        saveWriter();
    }

    QString logPath() { return run->logFilePath().value(); }
    QString detailsPath() { return run->detailsFilePath().value(); }

    // The application's record of the run.
    logs::RunLogReading* reading() {
        if (!reader) reader = openContext(readerModel);
        auto found = reader->fetch(QStringLiteral("RunLog"),
                                   store::Predicate::equals(QStringLiteral("uuid"), run->uuid()));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        return found.ok() && !found->isEmpty() ? dynamic_cast<logs::RunLogReading*>(found->first())
                                               : nullptr;
    }

    // Starts reading and runs the event loop until the reader has finished (its view reset).
    static void readToEnd(logs::RunLogReading* log) {
        QEventLoop loop;
        QObject::connect(log, &logs::RunLogReading::viewResetRequested, &loop, &QEventLoop::quit);
        // Only a reader that never ends hits this; it is no measure of speed.
        QTimer::singleShot(std::chrono::minutes(2), &loop, [&loop] { loop.exit(1); });
        log->rootLogItem();
        ASSERT_EQ(loop.exec(), 0) << "the reader never finished";
        ASSERT_TRUE(log->loadComplete());
    }

    logs::RunLogReading* readRun() {
        logs::RunLogReading* log = reading();
        readToEnd(log);
        return log;
    }

    TempDir dir;
    QString storePath;
    store::Model writerModel = model::scriptsModelWithClasses();
    store::Model readerModel = model::scriptsModelWithClasses();
    std::unique_ptr<store::ObjectContext> writer;
    std::unique_ptr<store::ObjectContext> reader;
    model::RunScript* script = nullptr;
    engine::RunLogWriting* run = nullptr;
};

// The item at a subpath below the root, or nullptr.
inline logs::LogItem* itemAt(logs::LogItem* root, const QString& subpath) {
    logs::LogItem* item = root;
    for (const QString& name : subpath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QList<logs::LogItem*> children = item->children();
        const auto found = std::find_if(children.begin(), children.end(),
                                        [&](logs::LogItem* c) { return c->name() == name; });
        if (found == children.end()) return nullptr;
        item = *found;
    }
    return item;
}

inline QList<int> codesOf(const QList<logs::Event*>& events) {
    QList<int> codes;
    for (const logs::Event* e : events)
        codes.append(e->code());
    return codes;
}

} // namespace vorn::test
