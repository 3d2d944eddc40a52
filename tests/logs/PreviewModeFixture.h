#pragma once

#include "PreviewRows.h"

#include "core/model/RunScript.h"
#include "engine/scan/PreviewProgramFixture.h"
#include "logs/preview/PreviewActionColumn.h"
#include "logs/preview/PreviewMode.h"
#include "logs/reader/LogFilter.h"
#include "logs/tree/LogTreeModel.h"
#include "support/ProcessSignal.h"

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <csignal>
#include <memory>

namespace vorn::test {

// The real engine with a ready preview of "Photos" over two folders, handed to the log's
// preview mode as the run queue hands it a ready preview, and shown in a tree view whose second
// column is the action column.
class PreviewModeFixture : public PreviewProgramFixture {
protected:
    void SetUp() override {
        PreviewProgramFixture::SetUp();
        const QString a = dir.makeFolder(QStringLiteral("A"));
        dir.makeFolder(QStringLiteral("A/Album"));
        dir.writeFile(QStringLiteral("A/Album/one.jpg"), "1");
        dir.writeFile(QStringLiteral("A/only-a.txt"), "only on A");
        dir.writeFile(QStringLiteral("A/notes.txt"), "notes");
        const QString b = dir.makeFolder(QStringLiteral("B"));
        dir.makeFolder(QStringLiteral("B/Album"));
        dir.writeFile(QStringLiteral("B/notes.txt"), "longer text");
        addFiles();
        photos = dynamic_cast<model::RunScript*>(scriptOverFolders({a, b}));
        ASSERT_NE(photos, nullptr);
        ASSERT_TRUE(previewReady());
        engineClient = std::make_shared<ipc::EngineClient>(*client);

        logs::LogTreeContext rows;
        rows.scriptWithUuid = [this](const QString& uuid) { return scriptWithUuid(uuid); };
        model = std::make_unique<logs::LogTreeModel>(rows);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        logs::PreviewMode::Hooks hooks;
        hooks.currentScript = [this] { return current; };
        hooks.selectionChanged = [this] { ++selectionHandled; };
        hooks.rowsChanged = [this](bool empty) { logEmpty = empty; };
        mode = std::make_unique<logs::PreviewMode>(*model, hooks);
        view.setModel(model.get());
        column = new logs::PreviewActionColumn(*mode, &view);
        view.setItemDelegateForColumn(1, column);
        mode->setView(&view);
        view.resize(500, 400);
        view.show();
    }
    void TearDown() override {
        if (stopped) signalProcess(enginePid(), SIGCONT);
        mode.reset();
        PreviewProgramFixture::TearDown();
    }

    // More files in the roots "A" and "B" before the preview is made, where a test wants them.
    virtual void addFiles() {}

    model::Script* scriptWithUuid(const QString& uuid) const {
        for (store::ManagedObject* script : context->fetch(QStringLiteral("Script")).value())
            if (script->value(u"uuid").toString() == uuid)
                return dynamic_cast<model::Script*>(script);
        return nullptr;
    }

    // Shows "Photos" and hands the log its ready preview; waits for the preview row.
    QModelIndex showPreview() {
        current = photos;
        mode->enablePreviewModeForScript(*photos, engineClient);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->previewRow() != nullptr; }, kWaitMs));
        return model->index(0, 0);
    }
    void expand(const QModelIndex& index) { expandPreviewRow(view, *model, index, kWaitMs); }
    QModelIndex rowNamed(const QModelIndex& parent, const QString& name) const {
        return previewRowNamed(*model, parent, name);
    }
    // Opens the row's menu in the action column and picks the entry with the tag, as a user
    // would; false when the menu has no such entry.
    bool choose(const QModelIndex& index, int tag) {
        QMenu* menu = column->popUp(index.siblingAtColumn(1), view.mapToGlobal(QPoint()));
        if (!menu) return false;
        for (QAction* action : menu->actions())
            if (action->data().toInt() == tag) {
                action->trigger();
                menu->hide();
                return true;
            }
        menu->hide();
        return false;
    }
    // Chooses and waits until the engine took the choice.
    bool chooseAndWait(const QModelIndex& index, int tag) {
        QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);
        return choose(index, tag) && taken.wait(kWaitMs);
    }
    quint64 handleOf(const QModelIndex& index) const {
        return model->rowAt(index)->remoteItem().handle;
    }
    QVariant itemAnswer(const char* method, const QVariantList& arguments) const {
        const ipc::Reply<QVariantList> reply = items().call(QString::fromLatin1(method), arguments);
        EXPECT_TRUE(reply.ok()) << method;
        return reply.ok() && !reply.value().isEmpty() ? reply.value().first() : QVariant();
    }
    uint countForAction(quint64 item, int action) const {
        return itemAnswer("countForAction", {QVariant::fromValue<qulonglong>(item), action}).toUInt();
    }
    qint64 sizeDelta(quint64 item, int root) const {
        return itemAnswer("rootSizeDeltaForIndex",
                          {QVariant::fromValue<qulonglong>(item), QVariant::fromValue<uchar>(root)})
            .toLongLong();
    }

    model::RunScript* photos = nullptr;
    model::Script* current = nullptr;
    std::shared_ptr<const ipc::EngineClient> engineClient;
    std::unique_ptr<logs::LogTreeModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<logs::PreviewMode> mode;
    QTreeView view;
    logs::PreviewActionColumn* column = nullptr;
    int selectionHandled = 0;
    bool logEmpty = true;
    bool stopped = false;
};

} // namespace vorn::test
