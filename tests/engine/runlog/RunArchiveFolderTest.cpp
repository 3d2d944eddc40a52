/*
 * Checks where a run log puts archived items and what it records when it can't. Each test opens
 * the roots it needs and asks the log for the archive folder that matches a source subpath. The
 * results are judged by the folders on disk, the log's archive URL and the entries read back from
 * the log.
 */
#include "RunLogFixture.h"

#include "core/codes/EventCodes.h"
#include "core/model/PathRoot.h"
#include "core/store/OrderedMembers.h"
#include "engine/items/ConcreteItem.h"
#include "engine/rootengines/EngineRoots.h"
#include "engine/runlog/ArchiveURL.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// A script with one folder root and an archive root, both opened as a run opens them.
class RunArchiveFolder : public vorn::test::RunLogFixture {
protected:
    // The engine's root classes are registered before the base set-up and before addRoot inserts a
    // root. The log finds its archive through the script, so the script gets both its current log
    // and its archive root here.
    void SetUp() override {
        registerEngineRootClasses(model);
        RunLogFixture::SetUp();
        script->setCurrentRunLog(log);
        source = addRoot(QStringLiteral("source"));
        store::ordered::append(script, u"roots", source);
        archive = addRoot(QStringLiteral("archive"));
        script->setToOne(u"archive", archive);
    }
    // Runs after each test, so close is also called on a root that was never opened, as in the
    // last test.
    void TearDown() override {
        source->close();
        archive->close();
    }

    // The folder is made on disk, but the root stays closed until a test opens it.
    model::PathRoot* addRoot(const QString& folder) {
        auto* root = insert<model::PathRoot>("PathRoot");
        root->setPath(dir.makeFolder(folder));
        return root;
    }

    QStringList names(const QString& relative) const {
        return QDir(dir.filePath(relative))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    model::PathRoot* source = nullptr;
    model::PathRoot* archive = nullptr;
};

TEST_F(RunArchiveFolder, TheRunsFolderIsMadeOnceAndMirrorsTheSourceFoldersWithTheirAttributes) {
    settings->setValue(u"archiveMode", 1); // one folder per day
    dir.makeFolder(QStringLiteral("source/a/b"));
    // 0705 is a mode that a new folder hardly gets by default, so finding it on the archive's copy
    // below shows that it was taken from the source.
    ASSERT_EQ(chmod(QFile::encodeName(dir.filePath(QStringLiteral("source/a"))).constData(), 0705),
              0);
    ASSERT_TRUE(source->open());
    ASSERT_TRUE(archive->open());

    Result<std::unique_ptr<ConcreteItem>> deep = log->archiveSubfolderWithSubpath("a/b", *source);
    ASSERT_TRUE(deep.ok()) << deep.error().toString().toStdString();
    // An empty subpath asks for the run's own folder. The first call already made it on the way to
    // "a/b", and the single name listed below shows that it was used again.
    Result<std::unique_ptr<ConcreteItem>> top = log->archiveSubfolderWithSubpath({}, *source);
    ASSERT_TRUE(top.ok()) << top.error().toString().toStdString();

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(names(QStringLiteral("archive")), QStringList{day});
    EXPECT_EQ((*deep)->path(),
              dir.filePath(QStringLiteral("archive/") + day + QStringLiteral("/a/b")));
    EXPECT_EQ((*top)->path(), dir.filePath(QStringLiteral("archive/") + day));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(
                       dir.filePath(QStringLiteral("archive/") + day + QStringLiteral("/a")))
                       .constData(),
                   &st),
              0);
    // The mask drops the file type bits and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0705u);
    EXPECT_EQ(log->archiveURL(), archiveURLForFolder(QFile::encodeName(
                                     dir.filePath(QStringLiteral("archive/") + day))));
    EXPECT_TRUE(entries().empty()) << "nothing to report";
}

TEST_F(RunArchiveFolder, WithoutSubfoldersTheArchiveRootItselfIsTheFolder) {
    // In this mode there is no folder name for the run, so "a" lands directly under the archive
    // root.
    settings->setValue(u"archiveMode", 4);
    dir.makeFolder(QStringLiteral("source/a"));
    ASSERT_TRUE(source->open());
    ASSERT_TRUE(archive->open());

    Result<std::unique_ptr<ConcreteItem>> folder = log->archiveSubfolderWithSubpath("a", *source);

    ASSERT_TRUE(folder.ok()) << folder.error().toString().toStdString();
    EXPECT_EQ((*folder)->path(), dir.filePath(QStringLiteral("archive/a")));
}

TEST_F(RunArchiveFolder, AnArchiveThatCantBeHadIsReportedForTheRunAndTheItemsEntryGoesOn) {
    ASSERT_TRUE(source->open());
    // The archive root was never opened: it has no folder.
    log->beginLogEntry(QStringLiteral("x"), 2);

    // The log reports this failure itself, as an event of the whole run, while the entry for "x"
    // is still open. The event after it is the caller's and belongs to "x".
    EXPECT_FALSE(log->archiveSubfolderWithSubpath({}, *source).ok());
    log->eventWithEventCode(event::kCouldntCreateArchiveSubfolder);
    log->endLogEntry();

    const std::vector<vorn::test::LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 3u);
    // An entry without an item speaks for the run as a whole. It stands before that of "x",
    // although "x" was begun first, and neither event slips into the other's entry.
    EXPECT_FALSE(written[1].item.has_value());
    ASSERT_EQ(written[1].events.size(), 1u);
    EXPECT_EQ(written[1].events[0].code, event::kCouldntGetArchiveFolder);
    EXPECT_EQ(written[2].item, QStringLiteral("x"));
    ASSERT_EQ(written[2].events.size(), 1u);
    EXPECT_EQ(written[2].events[0].code, event::kCouldntCreateArchiveSubfolder);
}

} // namespace
