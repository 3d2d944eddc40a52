#pragma once

#include "LogWindowFixture.h"
#include "PreviewRows.h"

#include "engine/scan/PreviewProgramFixture.h"
#include "logs/preview/PreviewActionColumn.h"
#include "support/ProcessSignal.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace vorn::test {

// The real engine with a ready preview of "Photos" over two folders, on a store of its own.
class PreviewingEngine : public PreviewProgramFixture {
public:
    using PreviewProgramFixture::answer;
    using PreviewProgramFixture::client;
    using PreviewProgramFixture::context;
    using PreviewProgramFixture::dir;
    using PreviewProgramFixture::enginePid;
    using PreviewProgramFixture::kWaitMs;
    using PreviewProgramFixture::model;
    using PreviewProgramFixture::objectStore;
    using PreviewProgramFixture::previewReady;
    using PreviewProgramFixture::scriptOverFolders;
    using PreviewProgramFixture::SetUp;
    using PreviewProgramFixture::storePath;
    using PreviewProgramFixture::TearDown;
    using PreviewProgramFixture::top;
    void TestBody() override {}

    // How many items the engine's filter hides now.
    uint hidden() const {
        return answer<uint>(QStringLiteral("scriptNumPreviewItemsHidden"),
                            {QVariant::fromValue<qulonglong>(top())});
    }
};

// The application's log showing its script's preview through that engine, over the folders A
// and B (in that order; the script has no master root).
class LogWindowEngineFixture : public LogWindowFixture {
protected:
    // What A and B (below the engine's folder) hold when the preview is made.
    virtual void fillFolders(TempDir& dir) = 0;
    // The script is saved, its preview not yet asked for.
    virtual void beforePreview(store::ManagedObject& script) { (void)script; }

    void SetUp() override {
        LogWindowFixture::SetUp();
        engine.SetUp();
        // The engine previews a script of the application's own store, as it does for the
        // application.
        ASSERT_TRUE(delegate->saveAction().ok());
        engine.storePath = storePath();
        engine.objectStore =
            store::ObjectStore::open(storePath(), engine.model, store::OpenMode::ReadWrite).value();
        engine.context = std::move(store::ObjectContext::create(engine.objectStore)).value();
        const QString a = engine.dir.makeFolder(QStringLiteral("A"));
        const QString b = engine.dir.makeFolder(QStringLiteral("B"));
        fillFolders(engine.dir);
        store::ManagedObject* script = engine.scriptOverFolders({a, b});
        const QString uuid = script->value(u"uuid").toString();
        beforePreview(*script);
        ASSERT_TRUE(engine.previewReady());
        // How many items there are to hide: all of them with no action shown.
        ASSERT_TRUE(engine.client->setFilterWithString(QString(), 0x07).ok());
        items = int(engine.hidden());
        ASSERT_GT(items, 2);
        delegate->reloadScripts();
        for (model::Script* script : scripts().arrangedObjects())
            if (script->uuid() == uuid) photos = script;
        ASSERT_NE(photos, nullptr);
        select(*photos);
        log().enablePreviewModeForScript(*photos,
                                         std::make_shared<ipc::EngineClient>(*engine.client));
    }
    void TearDown() override {
        if (stopped) signalProcess(engine.enginePid(), SIGCONT);
        engine.TearDown();
        LogWindowFixture::TearDown();
    }

    logs::PreviewActionColumn& actionColumn() {
        return *dynamic_cast<logs::PreviewActionColumn*>(outline().itemDelegateForColumn(1));
    }
    // Waits for the preview row to stand first; its index.
    QModelIndex previewRow() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows().previewRow() != nullptr; },
                                    PreviewingEngine::kWaitMs));
        return rows().index(0, 0);
    }
    void expand(const QModelIndex& index) {
        expandPreviewRow(outline(), rows(), index, PreviewingEngine::kWaitMs);
    }

    bool hiddenBecomes(uint count) {
        return QTest::qWaitFor([&] { return engine.hidden() == count; }, PreviewingEngine::kWaitMs);
    }

    PreviewingEngine engine;
    model::Script* photos = nullptr;
    int items = 0;
    bool stopped = false;
};

} // namespace vorn::test
