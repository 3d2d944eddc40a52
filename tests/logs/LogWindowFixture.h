#pragma once

#include "MainWindowTestSupport.h"

#include "core/ipc/EngineClient.h"
#include "core/model/BatchRunLog.h"
#include "core/model/BatchScript.h"
#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectStore.h"
#include "core/store/Predicate.h"
#include "engine/runlog/RunLogWriting.h"
#include "logs/LogPanes.h"
#include "logs/outline/LogDataSource.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/LogOutlineView.h"
#include "logs/tree/LogTreeModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace vorn::test {

// The application launched with the log pane over a store of its own, and the engine's run-log
// writer on the same store, as the engine writes runs beside the application.
class LogWindowFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        app::ApplicationParts parts = logWindowParts();
        addPanes(parts.panes);
        launchWindow(std::move(parts));
        delegate->setSaveRetryPause(std::chrono::milliseconds(0));
        tester = std::make_unique<QAbstractItemModelTester>(
            &log().treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        tester.reset();
        writer.reset();
        MainWindowFixture::TearDown();
    }

    // The application's parts with the log pane and the log's record classes.
    static app::ApplicationParts logWindowParts() {
        app::ApplicationParts parts;
        parts.setEntityClasses = [](store::Model& model) {
            model.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
            model.setClass<logs::BatchRunLogReading>(QStringLiteral("BatchRunLog"));
        };
        parts.panes.log = &logs::makeLogPane;
        return parts;
    }
    // More panes of the window, where a test wants them real.
    virtual void addPanes(app::PaneFactories& panes) { (void)panes; }

    // Chooses an entry of the action pull-down with the mouse: the button opens its menu, and
    // once the menu is up the entry is clicked.
    void chooseAction(int entry) {
        QToolButton* button = delegate->toolbar()->actionButton();
        ASSERT_NE(button, nullptr);
        QAction* chosen = delegate->toolbar()->actionEntries().value(entry);
        ASSERT_NE(chosen, nullptr);
        bool clicked = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            poll.stop();
            clicked = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }));
    }
    logs::LogDataSource& log() { return dynamic_cast<logs::LogDataSource&>(window().logPane()); }
    logs::LogTreeModel& rows() { return log().treeModel(); }
    logs::LogOutlineView& outline() { return log().outlineView(); }

    // The engine's view of the store; the application's first script is saved into it first.
    store::ObjectContext& writerContext() {
        if (!writer) {
            EXPECT_TRUE(delegate->saveAction().ok());
            writerModel.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
            auto opened =
                store::ObjectStore::open(storePath(), writerModel, store::OpenMode::ReadWrite);
            EXPECT_TRUE(opened.ok()) << opened.error().toString().toStdString();
            writer = std::move(store::ObjectContext::create(opened.value())).value();
        }
        return *writer;
    }
    template <typename T = store::ManagedObject> T* writerObject(const store::ManagedObject& ours) {
        auto found = writerContext().fetch(
            ours.entityName(),
            store::Predicate::equals(QStringLiteral("uuid"), ours.value(u"uuid")));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        return found.ok() && found->size() == 1 ? dynamic_cast<T*>(found->first()) : nullptr;
    }
    void saveWriter() {
        const Status saved = writerContext().save();
        ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    }

    // A run of the script as the engine writes one: its files begun, the given entries (path,
    // action) and events (code, after the entry; a null path: events of the run itself) written,
    // ended with the result unless the result is 3 (then it stays in progress under the given
    // engine).
    struct Entry {
        QString path;
        quint8 action;
        QList<qint32> events = {};
    };
    engine::RunLogWriting* writeRun(const model::Script& script, const QDateTime& start, int result,
                                    const QList<Entry>& entries = {}, qint32 enginePid = 0) {
        auto* run = writerContext().insertAs<engine::RunLogWriting>(QStringLiteral("RunLog"));
        run->setToOne(u"parentScript", writerObject(script));
        EXPECT_TRUE(run->openLogFileAndWriteHeader());
        run->logDetailsDictionary(QVariantMap());
        run->setStartTime(start);
        run->setEnginePID(enginePid);
        for (const Entry& entry : entries) {
            if (entry.path.isNull()) {
                for (qint32 code : entry.events)
                    run->logGlobalEvent(code);
                continue;
            }
            run->beginLogEntry(entry.path, entry.action);
            for (qint32 code : entry.events)
                run->eventWithEventCode(code);
        }
        if (result != model::kRunResultInProgress) {
            run->endRun();
            run->setResult(result);
        }
        saveWriter();
        return run;
    }

    // A batch run of the batch script, one member run per member script, each with the result
    // given (3: in progress under the engine), the batch's own result the same as its first.
    model::BatchRunLog* writeBatchRun(const model::BatchScript& batch, const QDateTime& start,
                                      const QList<int>& memberResults, qint32 enginePid = 0) {
        auto* batchRun =
            writerContext().insertAs<model::BatchRunLog>(QStringLiteral("BatchRunLog"));
        batchRun->setToOne(u"parentScript", writerObject(batch));
        batchRun->setStartTime(start);
        batchRun->setEnginePID(enginePid);
        batchRun->setResult(memberResults.value(0, model::kRunResultCompleted));
        const QList<model::Script*> members = batch.scriptsArray();
        for (int i = 0; i < memberResults.size(); ++i) {
            engine::RunLogWriting* run =
                writeRun(*members.at(i), start, memberResults.at(i), {}, enginePid);
            run->setToOne(u"parentBatchRun", batchRun);
        }
        saveWriter();
        return batchRun;
    }
    model::BatchScript* addBatchScript(const QList<model::Script*>& members) {
        auto* batch = context().insertAs<model::BatchScript>(QStringLiteral("BatchScript"));
        batch->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
        batch->setName(QStringLiteral("Both"));
        batch->setValue(u"order", double(scripts().arrangedObjects().size()));
        for (model::Script* member : members)
            batch->addToMany(u"scripts", member);
        delegate->reloadScripts();
        EXPECT_TRUE(delegate->saveAction().ok());
        return batch;
    }
    // The run-log and details files of a run, and of each member run of a batch.
    static QStringList filesOf(model::AbstractRunLog& run) {
        QStringList files;
        QList<model::RunLog*> runs;
        if (auto* batch = dynamic_cast<model::BatchRunLog*>(&run)) runs = batch->scriptRuns();
        if (auto* single = dynamic_cast<model::RunLog*>(&run)) runs = {single};
        for (model::RunLog* member : runs)
            files << member->logFilePath().value() << member->detailsFilePath().value();
        return files;
    }
    static int existing(const QStringList& files) {
        return int(std::count_if(files.begin(), files.end(),
                                 [](const QString& file) { return QFileInfo::exists(file); }));
    }

    static QDateTime day(int d, int hour = 12) {
        return QDateTime(QDate(2026, 3, d), QTime(hour, 0));
    }

    // The application's record of a run the writer wrote.
    model::AbstractRunLog* ours(const model::AbstractRunLog& written) {
        auto found = context().fetch(
            written.entityName(), store::Predicate::equals(QStringLiteral("uuid"), written.uuid()));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        return found.ok() && found->size() == 1
                   ? dynamic_cast<model::AbstractRunLog*>(found->first())
                   : nullptr;
    }

    // The uuids of the top rows' runs, in order.
    QStringList shownRuns() {
        QStringList uuids;
        for (int i = 0; i < rows().rowCount(); ++i)
            if (auto* run = dynamic_cast<model::AbstractRunLog*>(
                    rows().rowAt(rows().index(i, 0))->dataItem()))
                uuids << run->uuid();
        return uuids;
    }
    void showScript(model::Script& script) {
        select(script);
        log().reloadData();
    }
    void selectTopRows(const QList<int>& topRows) {
        QItemSelection selection;
        for (int row : topRows)
            selection.select(rows().index(row, 0), rows().index(row, 1));
        outline().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    store::Model writerModel = model::scriptsModelWithClasses();
    std::unique_ptr<store::ObjectContext> writer;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace vorn::test
