#include "StillpassScanFixture.h"

#include "engine/catalog/CatalogFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// A two-way script with Stillpass on, run over the scenario's folders until they agree and its
// catalog on the disk remembers them as they are, then run again as a new engine would: a
// script object of its own, which reads the catalog from its file.
class StillpassCatalogTest : public test::StillpassScanFixture {
protected:
    void SetUp() override {
        StillpassScanFixture::SetUp();
        // The first runs list everything: the data they are handed doesn't cover the past yet.
        // The second finds the folders as the first left them.
        for (int run = 0; run < 2; ++run) {
            scenario.recordChanges(false, monitor);
            save();
            script->prepareForRun();
            script->run();
            ASSERT_EQ(script->runStatus(), model::kRunStatusCompleted);
        }
        const Result<QString> path = script->catalogStoragePath();
        ASSERT_TRUE(path.ok());
        catalogPath = path.value();
        firstCatalog = catalogBytes();
        ASSERT_FALSE(firstCatalog.isEmpty());
    }
    void TearDown() override {
        again = nullptr;
        againContext.reset();
        StillpassScanFixture::TearDown();
    }

    // Each root handed valid data recording these changes (relative paths, per root).
    void handValidData(const QList<std::pair<quint16, QString>>& changesOnRoot1 = {}) {
        handed.clear();
        for (int i = 0; i < 2; ++i) {
            handed.push_back(std::make_unique<test::HandedRootStore>(true));
            if (i == 1)
                for (const auto& [change, path] : changesOnRoot1)
                    handed.back()->record(change, path);
            handed.back()->save();
            monitor.hand(scenario.rootPaths().at(i), handed.back()->uuid);
        }
    }

    // The script run again by an object of its own; its end status.
    int runAgain() {
        againContext = store::ObjectContext::create(objectStore).value();
        againContext->setMergePolicy(store::MergePolicy::ObjectTrumps);
        againContext->setStalenessInterval(0.001);
        auto found =
            againContext->fetch(QStringLiteral("RunScript"),
                                store::Predicate::equals(QStringLiteral("uuid"), script->uuid()));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        if (!found.ok() || found->size() != 1) return -1;
        again = dynamic_cast<EngineRunScript*>(found->first());
        again->prepareForRun();
        again->run();
        return again->runStatus();
    }

    QByteArray catalogBytes() const {
        QFile file(catalogPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<CatalogNode> catalogOnDisk() const {
        LoadedCatalog loaded = loadCatalogFile(catalogPath);
        EXPECT_FALSE(loaded.problem.has_value());
        return std::move(loaded.root);
    }
    QString rootPath(int i) const { return scenario.rootPaths().at(i); }

    std::vector<std::unique_ptr<test::HandedRootStore>> handed;
    QString catalogPath;
    QByteArray firstCatalog;
    std::unique_ptr<store::ObjectContext> againContext;
    EngineRunScript* again = nullptr;
};

} // namespace

TEST_F(StillpassCatalogTest, ARunOfDataThatRecordsNoChangeLeavesTheCatalogAsItIs) {
    handValidData();
    EXPECT_EQ(runAgain(), model::kRunStatusCompleted);
    EXPECT_TRUE(again->previewRoot()->trustMonitorData());
    EXPECT_TRUE(again->previewRoot()->children().empty());
    EXPECT_EQ(catalogBytes(), firstCatalog);
}

// The top folder's date is all such a run may change in the catalog: the catalog it then writes
// is the whole one, not just its top.
TEST_F(StillpassCatalogTest, ATopFolderWhoseDateChangedIsRememberedBesideEveryChild) {
    const std::unique_ptr<CatalogNode> before = catalogOnDisk();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(childNames(*before), (QStringList{"Changed", "Modified", "Unchanged", "stray.txt"}));
    const QDateTime later =
        QDateTime::fromSecsSinceEpoch(before->modDate().toSecsSinceEpoch() + 3600, Qt::UTC);
    for (int i = 0; i < 2; ++i) {
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later.toSecsSinceEpoch()), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(rootPath(i)).constData(), times, 0), 0);
    }
    handValidData();
    EXPECT_EQ(runAgain(), model::kRunStatusCompleted);

    const std::unique_ptr<CatalogNode> after = catalogOnDisk();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->modDate(), later);
    EXPECT_EQ(childNames(*after), childNames(*before));
    EXPECT_EQ(childNames(*after->knownChild(QStringLiteral("Unchanged"))), QStringList{"u.txt"});
}

// A deletion is told from a new copy only by what the catalog remembers: data recording a
// change has the run read it, and the copy left on the other root is deleted, not copied back.
TEST_F(StillpassCatalogTest, DataRecordingADeletionHasTheRunDeleteTheOtherCopy) {
    ASSERT_TRUE(QFile::remove(rootPath(1) + QStringLiteral("/Unchanged/u.txt")));
    handValidData({{monitor::kDeleted, QStringLiteral("Unchanged/u.txt")}});
    EXPECT_EQ(runAgain(), model::kRunStatusCompleted);
    EXPECT_FALSE(QFileInfo::exists(rootPath(0) + QStringLiteral("/Unchanged/u.txt")));
    EXPECT_FALSE(QFileInfo::exists(rootPath(1) + QStringLiteral("/Unchanged/u.txt")));
}
