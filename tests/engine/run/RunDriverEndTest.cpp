/*
 * Checks what a run does at its two ends: opening roots, archive and catalog when a preview
 * starts, and closing, saving and zipping when it is canceled. The tests use real folders and
 * mostly preview and then cancel, as the cancel is what ends the run and writes the catalog. Where
 * the next engine start matters, reopened() loads the script from the store into a new context, so
 * that only saved state carries over. Failures are read back from the run log through
 * globalEvents().
 */
#include "EngineFixture.h"

#include "../runlog/RunLogFiles.h"
#include "FakeTool.h"
#include "core/codes/EventCodes.h"
#include "core/model/Root.h"
#include "core/store/Predicate.h"
#include "core/util/ToolRunner.h"
#include "engine/catalog/CatalogFile.h"
#include "engine/runlog/ArchiveURL.h"
#include "support/Skip.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

using namespace vorn;

namespace {

// Scripts over real folders, previewed and ended in this process.
class RunDriverEndTest : public test::EngineFixture {
protected:
    void TearDown() override { ToolRunner::clearProgramPaths(); }

    QString folder(const QString& relative) {
        // mkpath also succeeds for a folder that exists, so asking for the same one again is fine.
        EXPECT_TRUE(QDir(data.path()).mkpath(relative));
        return data.filePath(relative);
    }

    model::Root* pathRoot(const QString& path) {
        auto* root = insert<model::Root>("PathRoot");
        root->setValue(u"path", path);
        return root;
    }

    // A synchronisation of two folders, optionally archiving into a third.
    engine::EngineRunScript* syncScript(bool archiving = false) {
        auto* script = newRunScript();
        for (int i = 0; i < 2; ++i) {
            model::Root* root = pathRoot(folder(QStringLiteral("side%1").arg(i)));
            // The order makes side1 the last root, and the tests that change or remove
            // rootsArray().last() count on that.
            root->setValue(u"order", i);
            script->addToMany(u"roots", root);
        }
        if (archiving) {
            script->setToOne(u"archive", pathRoot(folder(QStringLiteral("archive"))));
            script->settings()->setValue(u"archivingEnabled", true);
        }
        // reopened() finds a script only through the store, so it has to be saved here.
        save();
        return script;
    }

    // The same script as a later engine sees it: in a context of its own, fresh from the store.
    engine::EngineRunScript* reopened(const engine::EngineRunScript* script) {
        auto made = store::ObjectContext::create(objectStore);
        EXPECT_TRUE(made.ok());
        // The context owns the script that is returned, so it is kept until the test ends. The
        // newest one is at the back, where a test can save it.
        laterContexts.push_back(std::move(made).value());
        auto found = laterContexts.back()->fetch(
            QStringLiteral("RunScript"),
            store::Predicate::equals(QStringLiteral("uuid"), script->uuid()));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        return found.ok() && found->size() == 1
                   ? dynamic_cast<engine::EngineRunScript*>(found->first())
                   : nullptr;
    }

    // Previews, records a name in the catalog, and cancels: the catalog is saved.
    void previewRememberingAndCancel(engine::EngineRunScript& script, const QString& name) {
        script.preparePreviewWithInRun(false);
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(script.runStatus(), model::kRunStatusPreviewReady);
        // The name needs no file on disk. Asking for it adds the node, and finding it again later
        // shows that this very catalog was loaded.
        script.rootCatalogNode().childWithName(name);
        script.cancel();
    }

    static bool catalogHas(engine::EngineRunScript& script, const QString& name) {
        // An empty catalog gives a null pointer and not an empty list, so both have to be checked.
        const CatalogNode::Children* children = script.rootCatalogNode().children();
        return children && children->contains(name);
    }

    // The events of the run as a whole, with the "Paths" of their details.
    static QList<std::pair<int, QVariant>> globalEvents(model::Script& script) {
        auto* log = dynamic_cast<model::RunLog*>(script.currentRunLog());
        QList<std::pair<int, QVariant>> events;
        if (!log) return events;
        const QString path = log->logFilePath().value();
        // The log and its details are two files: an event holds just the place of its record in
        // the second one.
        const QByteArray details = test::fileBytes(model::detailsFilePathFor(path));
        const auto entries = test::parseRunLog(test::fileBytes(path));
        EXPECT_TRUE(entries.has_value());
        for (const test::LoggedEntry& entry : entries.value_or(std::vector<test::LoggedEntry>{}))
            for (const test::LoggedEvent& e : entry.events) {
                // Stays an invalid value when the event has no details record or the record has no
                // "Paths".
                QVariant paths;
                if (test::PlistPtr record = test::detailsRecordAt(details, e.details))
                    if (plist_t value = plist_dict_get_item(record.get(), "Paths"))
                        paths = test::stringOf(value);
                // Entries with an item are about a single file or folder and are left out.
                if (!entry.item) events.append({e.code, paths});
            }
        return events;
    }

    void useZip(const QByteArray& script) {
        test::useFakeTool(tools, QStringLiteral("zip"), script);
    }

    // Kept apart from the store's folder, and the tools below apart from both, so that a script's
    // roots hold nothing but what the test puts there.
    test::TempDir data;
    test::TempDir tools;
    std::vector<std::unique_ptr<store::ObjectContext>> laterContexts;
};

} // namespace

TEST_F(RunDriverEndTest, EveryRootAndTheArchiveStayOpenUntilTheEndAndCloseAtACancel) {
    auto* script = syncScript(true);
    script->preparePreviewWithInRun(false);
    ASSERT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
    QList<model::Root*> roots = script->rootsArray();
    // The list is taken while the run is open, so the same objects can be asked again after the
    // cancel.
    roots.append(script->archive());
    for (const model::Root* root : roots)
        EXPECT_FALSE(root->localFSPath().isEmpty());

    script->cancel();
    EXPECT_EQ(script->runStatus(), model::kRunStatusCanceled);
    // The local path is empty once a root is closed, so the message shows the last seen path
    // instead.
    for (const model::Root* root : roots)
        EXPECT_TRUE(root->localFSPath().isEmpty()) << root->lastSeenFSPath().toStdString();
}

TEST_F(RunDriverEndTest, TheRunsArchiveFolderIsZippedBesideEarlierZipsOrStaysAndIsReported) {
    const struct {
        const char* what;
        std::optional<QByteArray> zip; // a stand-in for zip, or the real one
        bool compressed;
    } cases[] = {
        {"zip succeeds", std::nullopt, true},
        {"zip fails", QByteArray("exit 12\n"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRunner::clearProgramPaths();
        if (c.zip) useZip(*c.zip);
        auto* script = syncScript(true);
        script->settings()->setValue(u"compressArchive", true);
        save();
        script->preparePreviewWithInRun(false);
        ASSERT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
        // Each case has an archive folder of its own, with a name ending in 01 and then 02, as
        // both share the same data folder.
        const QString archived = folder(QStringLiteral("archive/2026-12-12 10.00.0%1").arg(++n));
        data.writeFile(QStringLiteral("archive/2026-12-12 10.00.0%1/Photos/a.jpg").arg(n), "jpg");
        // This takes the name the zip would get, so the run has to move on to the one ending in
        // "-1.zip".
        data.writeFile(QStringLiteral("archive/2026-12-12 10.00.0%1.zip").arg(n), "earlier");
        // A preview archives nothing itself, so the record is told by hand which folder this run
        // archived into. The cancel then ends the run and handles that folder.
        dynamic_cast<model::RunLog*>(script->currentRunLog())
            ->setArchiveURL(engine::archiveURLForFolder(QFile::encodeName(archived)));
        script->cancel();

        EXPECT_EQ(test::fileBytes(archived + QStringLiteral(".zip")), QByteArray("earlier"));
        // The folder goes only when its zip was made. After a failure it is the one copy of the
        // archived files and must stay.
        EXPECT_EQ(QFileInfo(archived).isDir(), !c.compressed);
        // A missing file has size 0, so the failing case accepts neither a finished zip nor a
        // partial one.
        EXPECT_EQ(QFileInfo(archived + QStringLiteral("-1.zip")).size() > 0, c.compressed);
        using Events = QList<std::pair<int, QVariant>>;
        const Events expected =
            c.compressed ? Events{} : Events{{event::kCouldntCompressArchive, archived}};
        EXPECT_EQ(globalEvents(*script), expected);
    }
}

TEST_F(RunDriverEndTest, ADamagedCatalogIsKeptAsideAndTheRunGoesOnWithAnEmptyOne) {
    auto* script = syncScript();
    const QString path = script->catalogStoragePath().value();
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text starts with the mark of a binary property list, so a look at the first bytes isn't
    // enough to find the damage.
    damaged.write("bplist00 but not a catalog");
    damaged.close();

    script->preparePreviewWithInRun(false);
    EXPECT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
    // No children means an empty catalog: nothing of the damaged file was used.
    EXPECT_EQ(script->rootCatalogNode().children(), nullptr);
    EXPECT_EQ(test::fileBytes(engine::corruptCatalogPath(path)),
              QByteArray("bplist00 but not a catalog"));
    script->cancel();
    // The run saved a fresh catalog in its place.
    EXPECT_TRUE(QFileInfo::exists(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits, which must give access to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(RunDriverEndTest, ACatalogServesOnlyTheRootsItWasMadeFor) {
    auto* first = syncScript();
    previewRememberingAndCancel(*first, QStringLiteral("kept"));

    auto* second = reopened(first);
    ASSERT_NE(second, nullptr);
    second->preparePreviewWithInRun(false);
    // The roots are unchanged, so the name that the first script recorded is still there.
    EXPECT_TRUE(catalogHas(*second, QStringLiteral("kept")));
    second->cancel();

    // Another folder for a root: the old catalog would read its missing files as deletions.
    second->rootsArray().last()->setValue(u"path", folder(QStringLiteral("elsewhere")));
    // The change was made in the second script's context, which is still the newest. It has to
    // reach the store before the third script is read from there.
    ASSERT_TRUE(laterContexts.back()->save().ok());
    auto* third = reopened(first);
    third->preparePreviewWithInRun(false);
    EXPECT_EQ(third->runStatus(), model::kRunStatusPreviewReady);
    EXPECT_FALSE(catalogHas(*third, QStringLiteral("kept")));
    third->cancel();
}

TEST_F(RunDriverEndTest, ACatalogWrittenWithoutRootsIsUsedAsBefore) {
    auto* script = syncScript();
    // This catalog is saved with no roots at all, so there is nothing to compare with the script's
    // and it is accepted.
    CatalogNode old;
    old.childWithName(QStringLiteral("kept"));
    ASSERT_TRUE(
        engine::saveCatalogFile(old, script->catalogStoragePath().value(), std::nullopt).ok());
    script->preparePreviewWithInRun(false);
    EXPECT_TRUE(catalogHas(*script, QStringLiteral("kept")));
    script->cancel();
}

TEST_F(RunDriverEndTest, ARootWhoseVolumeIsGoneFailsOnTheBareMountPointAndStartsAfreshOtherwise) {
    VORN_SKIP_UNLESS_ROOT();
    auto* first = syncScript();
    const QString mountPoint = first->rootsArray().last()->value(u"path").toString();
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                    QStringLiteral("vorn-test"), mountPoint}),
        0);
    // This file lies on the mounted volume and vanishes with it, which leaves the folder below
    // empty.
    QFile(mountPoint + QStringLiteral("/on-the-volume")).open(QIODevice::WriteOnly);
    previewRememberingAndCancel(*first, QStringLiteral("kept"));
    // The cancel has closed the roots by now. A folder still held open there would make the volume
    // busy and the umount fail.
    ASSERT_EQ(QProcess::execute(QStringLiteral("umount"), {mountPoint}), 0);

    auto* bare = reopened(first);
    bare->preparePreviewWithInRun(false);
    // An empty folder where the catalog knew a volume would look as if all its files had been
    // deleted, so the run fails.
    EXPECT_EQ(bare->runStatus(), model::kRunStatusFailed);
    EXPECT_EQ(globalEvents(*bare),
              (QList<std::pair<int, QVariant>>{{event::kBaseVanished, mountPoint}}));

    // A folder with items where the volume was: taken as new, with no deletions from the past.
    QFile(mountPoint + QStringLiteral("/something")).open(QIODevice::WriteOnly);
    auto* refilled = reopened(first);
    refilled->preparePreviewWithInRun(false);
    EXPECT_EQ(refilled->runStatus(), model::kRunStatusPreviewReady);
    EXPECT_FALSE(catalogHas(*refilled, QStringLiteral("kept")));
    refilled->cancel();
}

TEST_F(RunDriverEndTest, AVanishedRootIsReportedAndAVanishedVolumeFailsTheRun) {
    auto* script = syncScript();
    script->preparePreviewWithInRun(false);
    ASSERT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
    EXPECT_TRUE(script->rootsStillExist());
    // Read while the run is open, because the path is empty once the root is closed.
    const QString gone = script->rootsArray().last()->localFSPath();
    ASSERT_TRUE(QDir(gone).removeRecursively());
    EXPECT_FALSE(script->rootsStillExist());

    // The run-log writer met "no such volume" under an item.
    script->volumeDisappeared(Error::posix(ENODEV, QStringLiteral("test"), gone));
    EXPECT_TRUE(script->hadFatalError());
    script->cancel();
    const auto events = globalEvents(*script);
    // The missing folder and the vanished volume are reported as two events with the same code.
    // Only the first is also compared by its path.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], (std::pair<int, QVariant>{event::kBaseVanished, gone}));
    EXPECT_EQ(events[1].first, event::kBaseVanished);
}
