#include "ScanFixture.h"

#include "core/codes/Reasons.h"
#include "core/ipc/PreviewChildSummary.h"
#include "core/ipc/PreviewItemAttributes.h"
#include "engine/items/ConcreteItem.h"
#include "engine/server/PreviewItemServer.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// What an engine without an application keeps of the items it leaves alone: no object on any
// root, and what readers of the tree make of that.
class LetGoObjectsTest : public test::ScanFixture {
protected:
    // Unchanged on both roots: same.txt and F/inner.txt; only on root 0: new.txt.
    void makeTree() {
        scriptWithRoots(2);
        for (const char* root : {"root0", "root1"}) {
            file(QString::fromLatin1(root) + QStringLiteral("/same.txt"), "same");
            file(QString::fromLatin1(root) + QStringLiteral("/F/inner.txt"), "inner");
        }
        file(QStringLiteral("root0/new.txt"), "new");
    }
    static ino_t inodeOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_ino;
    }
};

} // namespace

TEST_F(LetGoObjectsTest, WhatThePreviewLeavesAloneKeepsNoObjectButStillShowsItsCopies) {
    makeTree();
    ASSERT_NE(preview(), nullptr);

    struct Row {
        const char* path;
        ItemAction action;
        bool letGo;
        QList<bool> existence;
    } rows[] = {
        {"same.txt", ItemAction::Nothing, true, {true, true}},
        {"F/inner.txt", ItemAction::Nothing, true, {true, true}},
        {"new.txt", ItemAction::Copy, false, {true, false}},
        {"F", ItemAction::Directory, false, {true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        Item* found = item(QString::fromLatin1(row.path));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->action(), int32_t(row.action));
        EXPECT_EQ(found->cItemExistenceArray(), row.existence);
        for (int root = 0; root < 2; ++root) {
            EXPECT_EQ(found->letGoOf(root), row.letGo && row.existence[root]);
            EXPECT_EQ(found->concreteItem(root) != nullptr, !row.letGo && row.existence[root]);
        }
    }

    // A decision made without the objects can't be changed: the run would have none to act on.
    Item& same = *item(QStringLiteral("same.txt"));
    const Status copy = same.userSetAction(int32_t(ItemAction::Copy));
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().code(), kItemCopiesLetGo);
    EXPECT_FALSE(same.userSetMasterCopyIdx(1).ok());
    EXPECT_EQ(same.action(), int32_t(ItemAction::Nothing));
    EXPECT_FALSE(same.needsToRun());

    // The preview's rows show both copies, and a copy's attributes are looked up again.
    PreviewItemServer server({[this] { return script->runStatus(); },
                              [this] { return QList<Item*>{script->previewRoot()}; }},
                             CallerAdmission(ipc::BusKind::Session, ::getuid()));
    const QList<ipc::PreviewChildSummary> summaries = server.childrenSummaries(server.previewRoot());
    const auto row = std::find_if(summaries.begin(), summaries.end(), [](const auto& summary) {
        return summary.displayName == QStringLiteral("same.txt");
    });
    ASSERT_NE(row, summaries.end());
    EXPECT_EQ(row->existence, (QList<bool>{true, true}));
    const ipc::PreviewItemAttributes onRoot1 = server.attrsOfConcreteItem(row->handle, 1);
    EXPECT_TRUE(onRoot1.exists);
    EXPECT_EQ(onRoot1.path, dir.filePath(QStringLiteral("root1/same.txt")));
    EXPECT_EQ(onRoot1.size, 4u);
    EXPECT_EQ(server.concreteItemPath(row->handle, 0), dir.filePath(QStringLiteral("root0/same.txt")));
    // Gone since the scan: the look shows it gone.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("root0/same.txt"))));
    EXPECT_FALSE(server.attrsOfConcreteItem(row->handle, 0).exists);
}

TEST_F(LetGoObjectsTest, AnApplicationsPreviewKeepsEveryObject) {
    engineProcess().interactive = true;
    makeTree();
    ASSERT_NE(preview(), nullptr);
    for (const char* path : {"same.txt", "F/inner.txt"}) {
        SCOPED_TRACE(path);
        const Item* found = item(QString::fromLatin1(path));
        ASSERT_NE(found, nullptr);
        for (int root = 0; root < 2; ++root) {
            EXPECT_NE(found->concreteItem(root), nullptr);
            EXPECT_FALSE(found->letGoOf(root));
        }
    }
    EXPECT_TRUE(item(QStringLiteral("same.txt"))->userSetAction(int32_t(ItemAction::Copy)).ok());
}

TEST_F(LetGoObjectsTest, TheRunLeavesWhatItLetGoOfAloneAndItsCatalogStillKnowsIt) {
    makeTree();
    settings().setValue(u"synchronizeDeletions", true);
    const QString same1 = dir.filePath(QStringLiteral("root1/same.txt"));
    const ino_t before = inodeOf(same1);
    script->run();
    ASSERT_EQ(script->runStatus(), model::kRunStatusCompleted);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("root1/new.txt"))));
    EXPECT_EQ(inodeOf(same1), before);

    // Deleted from one root since that run: the catalog written at its end remembers the files
    // it left alone, so the deletion is carried over instead of the file copied back.
    ASSERT_TRUE(QFile::remove(same1));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("root0/F/inner.txt"))));
    script->runControl().acceptRequest();
    script->run();
    ASSERT_EQ(script->runStatus(), model::kRunStatusCompleted);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("root0/same.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("root1/F/inner.txt"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("root0/new.txt"))));
}
