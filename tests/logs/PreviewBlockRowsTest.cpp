#include "PreviewModeFixture.h"

#include "logs/inspector/InspectorController.h"
#include "logs/tree/LogTreeItem.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
namespace tag = logs::previewMenuTag;

namespace {

// The preview of "Photos" with a folder of more files than the model keeps rows made for, and
// the inspector beside the log: the folder's rows are held in its block, and reading them all
// makes more row objects than are kept.
class PreviewBlockRows : public PreviewModeFixture {
protected:
    static constexpr int kFiles = 4 * logs::LogTreeModel::kMadeRowsKept;

    void addFiles() override {
        // On both roots, a folder the engine lists.
        dir.makeFolder(QStringLiteral("A/Many"));
        dir.makeFolder(QStringLiteral("B/Many"));
        for (int i = 0; i < kFiles; ++i)
            dir.writeFile(QStringLiteral("A/Many/file-%1").arg(i, 5, 10, QChar(u'0')), "x");
    }
    void SetUp() override {
        PreviewModeFixture::SetUp();
        inspector = std::make_unique<logs::InspectorController>([](const QString&) { return 0; });
        inspector->setPreviewMode(mode.get());
        const QModelIndex top = showPreview();
        expand(top);
        many = rowNamed(top, QStringLiteral("Many"));
        ASSERT_TRUE(many.isValid());
        expand(many);
        ASSERT_EQ(model->rowCount(many), kFiles);
    }
    void TearDown() override {
        inspector.reset();
        PreviewModeFixture::TearDown();
    }

    // More than the view's rows in sight, whichever they are.
    static constexpr int kRowsInSight = 64;

    QModelIndex file(int i) const { return model->index(i, 0, many); }
    // Whether the folder's row at the place is an object now, not only facts in its block.
    bool made(int place) const {
        const logs::LogTreeItem& folder = *model->rowAt(many);
        return folder.block() && folder.block()->made(place) != nullptr;
    }
    // Every row of the folder as a view reads it (which makes each an object), then a turn of the
    // event loop, after which the rows made first go back to the block unless something keeps
    // them.
    QStringList readEveryRow() {
        QStringList rows;
        for (int i = 0; i < model->rowCount(many); ++i) {
            const QModelIndex index = file(i);
            const logs::LogTreeItem& row = *model->rowAt(index);
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(index.data().toString())
                        .arg(int(model->flags(index)))
                        .arg(int(model->hasChildren(index)))
                        .arg(mode->menuForRow(row).selectedTag)
                        .arg(row.remoteItem().handle);
        }
        QTest::qWait(50);
        return rows;
    }
    qint32 engineAction(const QModelIndex& index) const {
        return itemAnswer("action", {QVariant::fromValue<qulonglong>(handleOf(index))}).toInt();
    }
    // Another choice than the row's: nothing, or delete where it does nothing.
    int otherChoice(const QModelIndex& index) const {
        return engineAction(index) == tag::kNothing ? tag::kDelete : tag::kNothing;
    }

    std::unique_ptr<logs::InspectorController> inspector;
    QModelIndex many;
};

} // namespace

TEST_F(PreviewBlockRows, RowsReadOnceGoBackToTheirFolderAndShowTheSameWhenReadAgain) {
    const QStringList first = readEveryRow();
    ASSERT_EQ(first.size(), kFiles);
    // Those read first went back: no more stay objects than the model keeps made, twice over
    // at most between two sweeps, and the rows the view draws.
    int objects = 0;
    for (int i = 0; i < kFiles; ++i)
        objects += made(i) ? 1 : 0;
    EXPECT_LE(objects, 2 * logs::LogTreeModel::kMadeRowsKept + kRowsInSight);
    EXPECT_FALSE(made(kFiles / 4));
    EXPECT_EQ(readEveryRow(), first);
    // Their indexes are the same as before: a selection or the view's own rows still find them.
    EXPECT_EQ(model->parent(file(0)), many);
    EXPECT_EQ(model->rowAt(file(0))->previewSummary().displayName, QStringLiteral("file-00000"));
}

TEST_F(PreviewBlockRows, AChoiceShowsInTheRowTheInspectorAndTheEngineAfterTheFolderIsReadThrough) {
    // One row chosen for in the inspector, another from its action column.
    const QModelIndex inspected = file(3), picked = file(7);
    const int forInspected = otherChoice(inspected), forPicked = otherChoice(picked);
    logs::LogTreeItem& row = *model->rowAt(inspected);
    inspector->inspectPreviewItem(row, false);
    QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);
    QAction* entry = nullptr;
    for (QAction* action : inspector->actionMenu().actions())
        if (!action->isSeparator() && action->data().toInt() == forInspected) entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(taken.wait(kWaitMs));
    ASSERT_TRUE(chooseAndWait(picked, forPicked));

    readEveryRow();
    readEveryRow();
    const struct {
        QModelIndex index;
        int choice;
    } chosen[] = {{inspected, forInspected}, {picked, forPicked}};
    for (const auto& c : chosen) {
        const logs::PreviewRowFacts& facts = *model->previewFactsAt(c.index);
        EXPECT_EQ(facts.action(), c.choice) << c.index.row();
        EXPECT_TRUE(facts.userDidSetAction()) << c.index.row();
        EXPECT_EQ(mode->menuForRow(*model->rowAt(c.index)).selectedTag, c.choice) << c.index.row();
        EXPECT_EQ(engineAction(c.index), c.choice) << c.index.row();
    }
    // The inspector still shows its row, the same one the folder shows.
    EXPECT_EQ(model->rowAt(inspected), &row);
    EXPECT_EQ(inspector->selectedActionTag(), forInspected);
    // A row nobody chose for stayed as the engine planned it.
    EXPECT_FALSE(model->previewFactsAt(file(5))->userDidSetAction());
}
