/*
 * Shows the preview of a running engine in LogTreeModel and checks the rows of a batch with two
 * members. SetUp stores the scripts, starts the engine on that store and waits until its preview
 * is ready. One test then builds the batch's top row by hand from the engine's root handles, the
 * other lets PreviewMode insert it. Names, scripts and lower rows can arrive some time after they
 * are asked for, so the tests poll for them.
 */
#include "core/ipc/PreviewItemProtocol.h"
#include "core/model/Script.h"
#include "engine/scan/PreviewProgramFixture.h"
#include "logs/preview/PreviewMode.h"
#include "logs/tree/LogTreeModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace vorn;

namespace {

// The real engine previewing a batch of "Photos" (over A and B) and "Music" (over C and D).
class LogTreeBatchPreview : public test::PreviewProgramFixture {
protected:
    void SetUp() override {
        PreviewProgramFixture::SetUp();
        const QString a = dir.makeFolder(QStringLiteral("A"));
        dir.writeFile(QStringLiteral("A/beach.jpg"), "beach");
        const QString b = dir.makeFolder(QStringLiteral("B"));
        photos = scriptOverFolders({a, b});
        const QString c = dir.makeFolder(QStringLiteral("C"));
        dir.writeFile(QStringLiteral("C/song.mp3"), "la");
        dir.writeFile(QStringLiteral("C/other.mp3"), "la la");
        const QString d = dir.makeFolder(QStringLiteral("D"));
        music = addRunScript(QStringLiteral("Music"));
        // Order 0 is C with its two files, order 1 the empty D, so the preview of Music has
        // exactly two copies to make.
        for (int i = 0; i < 2; ++i) {
            store::ManagedObject* root = insert("PathRoot");
            root->setValue(u"path", i == 0 ? c : d);
            root->setValue(u"order", i);
            music->addToMany(u"roots", root);
        }
        nightly = addBatchScript(QStringLiteral("Nightly"), {photos, music});

        startEngine({storePath, QStringLiteral("Nightly"), QStringLiteral("-i")});
        const QString name = waitForEngineStarted();
        ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();
        client.emplace(ipc::EngineClient::forService(name));
        ASSERT_TRUE(client->registerClient().ok());
        ASSERT_TRUE(client->preparePreview().ok());
        // Failed is waited for as well, so that an engine that can't preview ends the wait at once
        // and its output is shown, instead of the wait running to its limit.
        ASSERT_EQ(waitForStatus(*client, {model::kRunStatusPreviewReady, model::kRunStatusFailed}),
                  model::kRunStatusPreviewReady)
            << engineOutput().toStdString();
        calls = std::make_unique<app::RemoteItemCalls>(ipc::BusKind::Session, name);
    }

    // Gives the rows a way from a script's uuid to its object, for the two members only: the uuid
    // of the batch or an unknown one yields nullptr. The lambda holds the fixture's pointer, so it
    // must not be called after the test is gone.
    logs::LogTreeContext rowsContext() {
        logs::LogTreeContext rows;
        rows.scriptWithUuid = [this](const QString& uuid) -> model::Script* {
            for (store::ManagedObject* script : {photos, music})
                if (script->value(u"uuid").toString() == uuid)
                    return dynamic_cast<model::Script*>(script);
            return nullptr;
        };
        return rows;
    }

    store::ManagedObject* photos = nullptr;
    store::ManagedObject* music = nullptr;
    store::ManagedObject* nightly = nullptr;
    // The remote items are built on a raw pointer to this object, so it has to stay alive as long
    // as a row still uses them.
    std::unique_ptr<app::RemoteItemCalls> calls;
};

} // namespace

TEST_F(LogTreeBatchPreview, ATopRowHoldsOneTreePerMemberEachWithItsScriptNameRowsAndHiddenCount) {
    // Only items with nothing to do: every copy is hidden.
    ASSERT_TRUE(client->setFilterWithString(QString(), 0x0F).ok());
    QList<app::RemoteItem> roots;
    const QList<quint64> handles = client->previewRoots().value();
    for (quint64 handle : handles)
        roots.append(app::RemoteItem{calls.get(), handle});
    ASSERT_EQ(roots.size(), 2);

    logs::LogTreeModel model(rowsContext());
    // Fatal stops the program at the first broken rule of item models, also when rows arrive late
    // from the engine.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto top = logs::LogTreeItem::initBatchPreviewRootWithChildren(roots, model.context());
    EXPECT_TRUE(top->isPreviewItem());
    EXPECT_FALSE(top->hasMenu());
    // The top row covers both members but answers with the remote item of the first.
    EXPECT_EQ(top->remoteItem(), roots.first());
    model.insertPreviewRow(top);
    model.insertPreviewRow(logs::LogTreeItem::initBatchPreviewRootWithChildren(roots,
                                                                               model.context()));
    ASSERT_EQ(model.rowCount(), 1); // one preview row at most
    const QModelIndex topIndex = model.index(0, 0);
    EXPECT_EQ(topIndex.data().toString(), QStringLiteral("Preview"));
    ASSERT_EQ(model.rowCount(topIndex), 2);

    const QModelIndex photosRow = model.index(0, 0, topIndex);
    const QModelIndex musicRow = model.index(1, 0, topIndex);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return musicRow.data().toString() == QStringLiteral("Music") &&
                   model.rowAt(musicRow)->runScript() != nullptr &&
                   model.rowAt(photosRow)->runScript() != nullptr;
        },
        kWaitMs));
    EXPECT_EQ(photosRow.data().toString(), QStringLiteral("Photos"));
    for (const QModelIndex& member : {photosRow, musicRow}) {
        EXPECT_FALSE(model.rowAt(member)->hasMenu());
        EXPECT_TRUE(model.hasChildren(member));
    }
    EXPECT_EQ(model.rowAt(musicRow)->runScript(), dynamic_cast<model::Script*>(music));

    // Music's two copies hidden by the engine's filter, counted on its own row.
    model.rowCount(musicRow);
    // No row need be there at the first ask, so the count is asked for again until the engine has
    // answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount(musicRow) > 0; }, kWaitMs));
    const QModelIndex hidden = model.index(0, 0, musicRow);
    EXPECT_EQ(hidden.data().toString(), QStringLiteral("(2 items hidden by your filter)"));
    EXPECT_FALSE(model.flags(hidden) & Qt::ItemIsSelectable);

    // Rows below a member have menus and belong to the member's script.
    ASSERT_TRUE(client->setFilterWithString(QString(), 0xFFFF).ok());
    // A second model over the same roots, as the first has already loaded Music's rows under the
    // narrow filter. Here they are fetched afresh under the wide one.
    logs::LogTreeModel all(rowsContext());
    all.insertPreviewRow(logs::LogTreeItem::initBatchPreviewRootWithChildren(roots, all.context()));
    const QModelIndex allMusic = all.index(1, 0, all.index(0, 0));
    all.rowCount(allMusic);
    // Exactly 2 also shows that no row for hidden items is listed beside the two songs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return all.rowCount(allMusic) == 2; }, kWaitMs));
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        const QModelIndex song = all.index(i, 0, allMusic);
        names << song.data().toString();
        EXPECT_TRUE(all.rowAt(song)->hasMenu());
    }
    // In order of name: song.mp3 was written first but comes second.
    EXPECT_EQ(names, (QStringList{"other.mp3", "song.mp3"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return all.rowAt(all.index(0, 0, allMusic))->runScript(); },
                                kWaitMs));
    EXPECT_EQ(all.rowAt(all.index(0, 0, allMusic))->runScript(), dynamic_cast<model::Script*>(music));
}

TEST_F(LogTreeBatchPreview, ABatchShownInPreviewModeGetsItsMembersTreesFromTheEngine) {
    logs::LogTreeModel model(rowsContext());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* batch = dynamic_cast<model::Script*>(nightly);
    logs::PreviewMode::Hooks hooks;
    hooks.currentScript = [batch] { return batch; };
    logs::PreviewMode mode(model, hooks);
    // The mode gets a copy of the client whose preview SetUp has already prepared; the fixture
    // keeps its own.
    mode.enablePreviewModeForScript(*batch, std::make_shared<ipc::EngineClient>(*client));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.previewRow() != nullptr; }, kWaitMs));
    const QModelIndex top = model.index(0, 0);
    EXPECT_TRUE(model.rowAt(top)->isBatchPreviewTop());
    // Both member rows are expected as soon as the top row is there, so this count has no wait,
    // while the name of the second member does.
    ASSERT_EQ(model.rowCount(top), 2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.index(1, 0, top).data().toString() == QStringLiteral("Music"); },
        kWaitMs));
    EXPECT_EQ(model.index(0, 0, top).data().toString(), QStringLiteral("Photos"));
}
