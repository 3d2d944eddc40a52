// A backup whose destination is switched to encrypted after a plain run: the next run of the
// real engine leaves no readable copy of any file in the destination or in its archive, and
// every copy there decrypts to its source. Switched back to plain, the next run leaves every
// file plain and no encrypted copy, and what it takes away is archived as it was; so too for a
// script that keeps no catalog.
#include "FreshAuthFile.h"
#include "ProgramRuns.h"
#include "ProgramStores.h"

#include "core/auth/Obfuscation.h"
#include "core/codes/ErrorDomains.h"
#include "core/codes/ErrorTexts.h"
#include "core/codes/EventCodes.h"
#include "core/model/RunScript.h"
#include "engine/copier/CopyBuffers.h"
#include "engine/copier/EncryptedCopies.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

using namespace vorn;

namespace {

const QString kPassword = QStringLiteral("correct horse");
constexpr std::string_view kSuffix = ".vornencrypted";

QByteArray ciphered(const QByteArray& data, copier::CipherDirection direction) {
    Result<copier::ForkCipher> cipher =
        copier::ForkCipher::start(kPassword.toStdString(), direction);
    if (!cipher) return "cipher failed";
    QByteArray out(data.size() + qsizetype(copier::CopyBuffers::kCipherSlack), '\0');
    Result<size_t> made = cipher->process(data.constData(), size_t(data.size()), true, out.data());
    if (!made) return "undecryptable";
    out.resize(qsizetype(*made));
    return out;
}
QByteArray decrypted(const QByteArray& data) {
    return ciphered(data, copier::CipherDirection::Decrypt);
}

// Every plain text below begins so: a copy that holds it is readable.
constexpr char kMarker[] = "secret of ";

class EncryptionSwitchRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir.writeFile(QStringLiteral("source/kept.txt"), QByteArray(kMarker) + "kept");
        dir.writeFile(QStringLiteral("source/Album/photo.jpg"), QByteArray(kMarker) + "photo");
        dir.writeFile(QStringLiteral("source/changed.txt"), QByteArray(kMarker) + "changed, old");
        dir.writeFile(QStringLiteral("source/removed.txt"), QByteArray(kMarker) + "removed");
        // ".DS_Store" is kept plain in an encrypted root; it holds no marker.
        dir.writeFile(QStringLiteral("source/.DS_Store"), "folder view");
        dir.makeFolder(QStringLiteral("backup"));
        dir.makeFolder(QStringLiteral("archive"));
        storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        std::unique_ptr<store::ObjectContext> context;
        store::ManagedObject* script = test::makeStoreWithBackupScript(
            storePath, QStringLiteral("Photos"),
            {dir.filePath(QStringLiteral("source")), dir.filePath(QStringLiteral("backup"))},
            context);
        store::ManagedObject* archive = context->insert(QStringLiteral("PathRoot"));
        archive->setValue(u"path", dir.filePath(QStringLiteral("archive")));
        script->setToOne(u"archive", archive);
        store::ManagedObject* settings = script->toOne(u"settings");
        settings->setValue(u"archivingEnabled", true);
        settings->setValue(u"extraFilesHandling", 2); // extra files go (to the archive)
        ASSERT_TRUE(context->save().ok());
    }

    void encryptBackup() { setBackupEncrypted(true); }
    // The password stays when encryption is turned off: the copies from before need it.
    void setBackupEncrypted(bool encrypted) {
        changeStore([&](store::ObjectContext& context) {
            for (store::ManagedObject* root : context.fetch(QStringLiteral("PathRoot")).value())
                if (root->value(u"path").toString().endsWith(QStringLiteral("/backup")))
                    root->setValue(u"encrypted", encrypted);
            store::ManagedObject* settings =
                context.fetch(QStringLiteral("Settings")).value().first();
            settings->setValue(u"encryptionPWData", auth::obfuscateString(kPassword));
        });
    }
    void setExtraFilesHandling(int handling) {
        changeStore([&](store::ObjectContext& context) {
            context.fetch(QStringLiteral("Settings"))
                .value()
                .first()
                ->setValue(u"extraFilesHandling", handling);
        });
    }
    // The script synchronises its two folders both ways instead; of an item new to the
    // catalog (each after a switch starts it afresh) whose copies differ, the newer one wins.
    void synchronizeBothWays() {
        changeStore([](store::ObjectContext& context) {
            context.fetch(QStringLiteral("RunScript"))
                .value()
                .first()
                ->setToOne(u"masterRoot", nullptr);
            context.fetch(QStringLiteral("Settings"))
                .value()
                .first()
                ->setValue(u"sgNewDifferentMods", 0);
        });
    }
    // The script needs no catalog: no change is safeguarded as a conflict, and deletions go
    // nowhere but where extra files do.
    void keepNoCatalog() {
        changeStore([](store::ObjectContext& context) {
            store::ManagedObject* settings =
                context.fetch(QStringLiteral("Settings")).value().first();
            settings->setValue(u"sgMultMods", 101);
            settings->setValue(u"sgDestNewer", 101);
            settings->setValue(u"sgModAndDeleted", 101);
            settings->setValue(u"synchronizeDeletions", false);
            const auto* script = dynamic_cast<const model::RunScript*>(
                context.fetch(QStringLiteral("RunScript")).value().first());
            ASSERT_TRUE(script && !script->needCatalog());
        });
    }
    void changeStore(const std::function<void(store::ObjectContext&)>& change) {
        auto context = store::ObjectContext::create(
                           store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                                    store::OpenMode::ReadWrite)
                               .value())
                           .value();
        change(*context);
        ASSERT_TRUE(context->save().ok());
    }
    // Gives the file `to` the dates of the file `from`.
    void giveDates(const QString& from, const QString& to) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.filePath(from).toLocal8Bit().constData(), &st), 0);
        const timespec dates[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.filePath(to).toLocal8Bit().constData(), dates, 0), 0);
    }
    // A run that logs no error or failure; its events.
    void runWithoutErrors() {
        for (const auto& [item, logged] : run())
            for (const test::Logged& event : logged)
                EXPECT_LT(severityForEventCode(std::uint32_t(event.code)), 2u)
                    << item << " " << event;
    }
    // The files below a folder (no folders) by their paths, with their contents.
    std::map<std::string, QByteArray> filesOf(const char* where) {
        std::map<std::string, QByteArray> files;
        for (const auto& [path, contents] : test::treeOf(folder(where)))
            if (!path.ends_with('/')) files[path] = contents;
        return files;
    }
    // The files archived, by their names (archive folders are named by the run's date).
    std::map<std::string, QByteArray> archivedByName() {
        std::map<std::string, QByteArray> archived;
        for (const auto& [path, contents] : filesOf("archive"))
            archived[path.substr(path.rfind('/') + 1)] = contents;
        return archived;
    }
    // Gives the file a modification date a minute ahead.
    void touchLater(const QString& relative) {
        const utimbuf later{::time(nullptr) + 60, ::time(nullptr) + 60};
        ASSERT_EQ(::utime(dir.filePath(relative).toLocal8Bit().constData(), &later), 0);
    }

    std::map<std::string, std::vector<test::Logged>> run() {
        return test::runAndReadEvents(storePath, QStringLiteral("Photos"));
    }

    std::map<std::string, QByteArray> sourceFiles() { return filesOf("source"); }

    std::string folder(const char* name) {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }

    const test::FreshAuthFile freshAuth;
    test::TempDir dir;
    QString storePath;
};

} // namespace

TEST_F(EncryptionSwitchRun, TheRunAfterTheSwitchLeavesNoReadableCopyInTheDestinationOrItsArchive) {
    run();
    ASSERT_EQ(test::treeOf(folder("backup")).count("kept.txt"), 1u);

    encryptBackup();
    // The source moves on: one file replaced (its old copy is archived), one deleted (its copy
    // goes to the archive as an extra file).
    dir.writeFile(QStringLiteral("source/changed.txt"), QByteArray(kMarker) + "changed, new");
    touchLater(QStringLiteral("source/changed.txt"));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("source/removed.txt"))));
    // An older engine left one file both encrypted and, beside it, plain and readable.
    dir.writeFile(QStringLiteral("backup/Album/photo.jpg.vornencrypted"),
                  ciphered(QByteArray(kMarker) + "photo", copier::CipherDirection::Encrypt));
    giveDates(QStringLiteral("backup/Album/photo.jpg"),
              QStringLiteral("backup/Album/photo.jpg.vornencrypted"));
    runWithoutErrors();

    // No readable copy anywhere: every file read holds no plain text.
    for (const char* where : {"backup", "archive"})
        for (const auto& [path, contents] : test::treeOf(folder(where)))
            EXPECT_FALSE(contents.contains(kMarker)) << where << "/" << path;

    // Each source file has exactly its encrypted copy, which decrypts to it; ".DS_Store" stays
    // plain under its own name.
    std::map<std::string, QByteArray> backup = filesOf("backup");
    std::map<std::string, QByteArray> expected;
    for (const auto& [path, contents] : sourceFiles())
        expected[path == ".DS_Store" ? path : path + std::string(kSuffix)] = contents;
    ASSERT_EQ(backup.size(), expected.size());
    for (const auto& [path, contents] : expected) {
        ASSERT_EQ(backup.count(path), 1u) << path;
        EXPECT_EQ(path == ".DS_Store" ? backup[path] : decrypted(backup[path]), contents) << path;
    }

    // The archive holds the replaced and the deleted file, both encrypted.
    std::map<std::string, QByteArray> archived = archivedByName();
    EXPECT_EQ(decrypted(archived["changed.txt.vornencrypted"]),
              QByteArray(kMarker) + "changed, old");
    EXPECT_EQ(decrypted(archived["removed.txt.vornencrypted"]), QByteArray(kMarker) + "removed");

    // The next run finds everything in step: nothing is copied or archived again.
    const auto before = test::treeOf(folder("archive"));
    run();
    EXPECT_EQ(test::treeOf(folder("archive")), before);
}

TEST_F(EncryptionSwitchRun, AFileNameTooLongOnceEncryptedIsAnErrorThatSaysSo) {
    encryptBackup();
    const QString longName = QString(250, u'n');
    dir.writeFile(QStringLiteral("source/") + longName, QByteArray(kMarker) + "long");
    const auto events = run();
    const std::vector<test::Logged> logged = events.count(longName.toStdString())
                                                 ? events.at(longName.toStdString())
                                                 : std::vector<test::Logged>{};
    EXPECT_EQ(logged, (std::vector<test::Logged>{{event::kCopyFailed, errorDomainCode::kOwn,
                                                  ownError::kNameTooLongEncrypted}}));
    EXPECT_EQ(stringForErrorCode(ownError::kNameTooLongEncrypted, errorDomainCode::kOwn),
              QStringLiteral("Name too long for the destination once encrypted"));
    // Nothing of it reached the destination; the other files did.
    for (const auto& [path, contents] : test::treeOf(folder("backup")))
        EXPECT_FALSE(path.starts_with(longName.toStdString())) << path;
    EXPECT_EQ(test::treeOf(folder("backup")).count("kept.txt.vornencrypted"), 1u);
}

TEST_F(EncryptionSwitchRun, TheRunAfterTurningEncryptionOffLeavesEveryFilePlainAndLosesNothing) {
    // Extra files go only where the source held them at the last run (the default): the switch
    // starts the catalog afresh, so the copies from before are no extra files to remove.
    setExtraFilesHandling(1);
    encryptBackup();
    run();
    ASSERT_EQ(test::treeOf(folder("backup")).count("kept.txt.vornencrypted"), 1u);

    setBackupEncrypted(false);
    // The source moves on: one file replaced (its old encrypted copy is archived), one deleted
    // (its encrypted copy stays, an extra file the script keeps).
    dir.writeFile(QStringLiteral("source/changed.txt"), QByteArray(kMarker) + "changed, new");
    touchLater(QStringLiteral("source/changed.txt"));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("source/removed.txt"))));
    // An older engine left one file both plain, in step with its source, and encrypted beside it.
    dir.writeFile(QStringLiteral("backup/kept.txt"), QByteArray(kMarker) + "kept");
    giveDates(QStringLiteral("source/kept.txt"), QStringLiteral("backup/kept.txt"));
    runWithoutErrors();

    // Every source file is plain and equal to it, with no encrypted copy beside it; the kept
    // extra file is as it was.
    std::map<std::string, QByteArray> expected = sourceFiles();
    expected["removed.txt.vornencrypted"] =
        ciphered(QByteArray(kMarker) + "removed", copier::CipherDirection::Encrypt);
    EXPECT_EQ(filesOf("backup"), expected);

    // Nothing was lost: the archive holds the replaced and the leftover encrypted copies as
    // they were, each decrypting to the text it held.
    std::map<std::string, QByteArray> archived = archivedByName();
    for (auto& [name, contents] : archived)
        contents = decrypted(contents);
    EXPECT_EQ(archived, (std::map<std::string, QByteArray>{
                            {"changed.txt.vornencrypted", QByteArray(kMarker) + "changed, old"},
                            {"kept.txt.vornencrypted", QByteArray(kMarker) + "kept"},
                        }));

    // The next runs find everything in step: nothing is copied, archived or removed again.
    const auto archiveBefore = test::treeOf(folder("archive"));
    for (int again = 0; again < 2; ++again) {
        run();
        EXPECT_EQ(test::treeOf(folder("archive")), archiveBefore);
        EXPECT_EQ(filesOf("backup"), expected);
    }
}

TEST_F(EncryptionSwitchRun, InATwoWaySyncAFileChangedInTheFolderNoLongerEncryptedWinsDecrypted) {
    synchronizeBothWays();
    encryptBackup();
    run();
    setBackupEncrypted(false);
    // The encrypted copy is changed in the backup: the newer side, still stored encrypted.
    dir.writeFile(
        QStringLiteral("backup/changed.txt.vornencrypted"),
        ciphered(QByteArray(kMarker) + "changed in the backup", copier::CipherDirection::Encrypt));
    touchLater(QStringLiteral("backup/changed.txt.vornencrypted"));
    runWithoutErrors();

    // Both folders hold the same plain files, the change among them.
    std::map<std::string, QByteArray> backup = filesOf("backup");
    EXPECT_EQ(backup, sourceFiles());
    EXPECT_EQ(backup["changed.txt"], QByteArray(kMarker) + "changed in the backup");
    // The source's replaced copy is archived as it was.
    EXPECT_EQ(archivedByName(), (std::map<std::string, QByteArray>{
                                    {"changed.txt", QByteArray(kMarker) + "changed, old"}}));
}

// A script without a catalog, a backup whose extra files go to the archive or a two-way sync,
// run with its second folder encrypted and then switched back to plain.
class EncryptionSwitchRunWithoutCatalog : public EncryptionSwitchRun,
                                          public ::testing::WithParamInterface<bool> {
protected:
    bool twoWay() const { return GetParam(); }
};

TEST_P(EncryptionSwitchRunWithoutCatalog, TheRunAfterTurningEncryptionOffLeavesEveryFilePlain) {
    if (twoWay()) synchronizeBothWays();
    keepNoCatalog();
    encryptBackup();
    run();
    ASSERT_EQ(test::treeOf(folder("backup")).count("kept.txt.vornencrypted"), 1u);

    setBackupEncrypted(false);
    // A run that fails before it copies anything (its archive is missing) forgets nothing.
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("archive"), QStringLiteral("away")));
    run();
    ASSERT_EQ(test::treeOf(folder("backup")).count("kept.txt.vornencrypted"), 1u);
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("away"), QStringLiteral("archive")));
    // The source moves on: one file replaced (its old encrypted copy is archived), one deleted
    // (a backup archives its encrypted copy as an extra file; a sync that carries no deletions
    // brings it back).
    dir.writeFile(QStringLiteral("source/changed.txt"), QByteArray(kMarker) + "changed, new");
    touchLater(QStringLiteral("source/changed.txt"));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("source/removed.txt"))));
    runWithoutErrors();

    // Both folders hold the same files, each plain, readable and with no encrypted copy beside.
    std::map<std::string, QByteArray> expected = sourceFiles();
    EXPECT_EQ(filesOf("backup"), expected);
    EXPECT_EQ(expected.count("removed.txt"), twoWay() ? 1u : 0u);
    for (const auto& [path, contents] : expected)
        EXPECT_TRUE(path == ".DS_Store" || contents.startsWith(kMarker)) << path;

    // Nothing was lost: what the run took away is archived as it was, encrypted.
    std::map<std::string, QByteArray> archived = archivedByName();
    for (auto& [name, contents] : archived)
        contents = decrypted(contents);
    std::map<std::string, QByteArray> expectedArchive{
        {"changed.txt.vornencrypted", QByteArray(kMarker) + "changed, old"}};
    if (!twoWay()) expectedArchive["removed.txt.vornencrypted"] = QByteArray(kMarker) + "removed";
    EXPECT_EQ(archived, expectedArchive);

    // The next runs find everything in step, and the second of them no longer takes the folder
    // for one that held encrypted copies: a file of the user's own named like one, put beside
    // its namesake then, is copied and kept like any other.
    const auto archiveBefore = test::treeOf(folder("archive"));
    for (int again = 0; again < 3; ++again) {
        if (again == 1) {
            dir.writeFile(QStringLiteral("source/own.txt"), "own");
            dir.writeFile(QStringLiteral("source/own.txt.vornencrypted"), "not encrypted at all");
            expected = sourceFiles();
        }
        runWithoutErrors();
        EXPECT_EQ(test::treeOf(folder("archive")), archiveBefore) << again;
        EXPECT_EQ(filesOf("backup"), expected) << again;
        EXPECT_EQ(sourceFiles(), expected) << again;
    }
}

INSTANTIATE_TEST_SUITE_P(BackupAndTwoWaySync, EncryptionSwitchRunWithoutCatalog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TwoWaySync" : "Backup";
                         });

TEST_F(EncryptionSwitchRun, AUsersOwnFileNamedLikeAnEncryptedCopyStaysInAFolderNeverEncrypted) {
    keepNoCatalog();
    dir.writeFile(QStringLiteral("source/notes.txt"), "notes");
    dir.writeFile(QStringLiteral("source/notes.txt.vornencrypted"), "not encrypted at all");
    run();
    // Encryption switched on and off again before any run: no copy was ever encrypted there.
    encryptBackup();
    setBackupEncrypted(false);
    for (int again = 0; again < 2; ++again) {
        runWithoutErrors();
        EXPECT_EQ(filesOf("backup"), sourceFiles()) << again;
        EXPECT_EQ(filesOf("archive"), (std::map<std::string, QByteArray>{})) << again;
    }
}

// In an encrypted folder "kept.txt.vornencrypted" is the encrypted copy of "kept.txt": a file of
// the user's own named so is stored apart under the suffix again, and neither stands for the
// other.
TEST_F(EncryptionSwitchRun, AFileNamedLikeTheEncryptedCopyOfAnotherIsStoredApartFromIt) {
    encryptBackup();
    run();
    dir.writeFile(QStringLiteral("source/kept.txt.vornencrypted"), "not encrypted at all");
    for (int again = 0; again < 2; ++again) {
        runWithoutErrors();
        std::map<std::string, QByteArray> backup = filesOf("backup");
        std::map<std::string, QByteArray> expected;
        for (const auto& [path, contents] : sourceFiles())
            expected[path == ".DS_Store" ? path : path + std::string(kSuffix)] = contents;
        for (auto& [path, contents] : backup)
            if (path != ".DS_Store") contents = decrypted(contents);
        EXPECT_EQ(backup, expected) << again;
        EXPECT_EQ(filesOf("archive"), (std::map<std::string, QByteArray>{})) << again;
    }
}

namespace {

// Files of the user's own named like encrypted copies, one beside its namesake, written into
// the folder `where`.
void writeUsersFilesNamedLikeEncryptedCopies(test::TempDir& dir, const QString& where) {
    dir.writeFile(where + QStringLiteral("/notes.txt"), "notes");
    dir.writeFile(where + QStringLiteral("/notes.txt.vornencrypted"), "not encrypted at all");
    dir.writeFile(where + QStringLiteral("/own.txt.vornencrypted"), "mine, not encrypted either");
}

} // namespace

// A backup keeps an encrypted copy left from before the switch (of a file its source deleted,
// an extra file it keeps), so its folder goes on being taken as one that may hold some: the
// user's files named like encrypted copies are still copied once and then left as they are,
// never archived and copied back.
TEST_F(EncryptionSwitchRun, WhileABackupKeepsAnEncryptedCopyAUsersFileNamedLikeOneIsOrdinary) {
    setExtraFilesHandling(1);
    encryptBackup();
    run();
    setBackupEncrypted(false);
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("source/removed.txt"))));
    runWithoutErrors();
    std::map<std::string, QByteArray> left = filesOf("backup");
    ASSERT_EQ(left.count("removed.txt.vornencrypted"), 1u);

    writeUsersFilesNamedLikeEncryptedCopies(dir, QStringLiteral("source"));
    std::map<std::string, QByteArray> expected = sourceFiles();
    expected["removed.txt.vornencrypted"] = left["removed.txt.vornencrypted"];
    const auto archiveBefore = test::treeOf(folder("archive"));
    for (int again = 0; again < 3; ++again) {
        runWithoutErrors();
        EXPECT_EQ(filesOf("backup"), expected) << again;
        EXPECT_EQ(test::treeOf(folder("archive")), archiveBefore) << again;
    }
}

// A two-way sync keeps an encrypted copy it can't decrypt (its failure is reported at each
// run), so its folder goes on being taken as one that may hold some: the user's files put there
// named like encrypted copies are ordinary files, copied to the other folder with no error, and
// nothing is archived or lost.
TEST_F(EncryptionSwitchRun, WhileATwoWaySyncKeepsAnEncryptedCopyAUsersFileNamedLikeOneIsOrdinary) {
    synchronizeBothWays();
    encryptBackup();
    run();
    setBackupEncrypted(false);
    dir.writeFile(QStringLiteral("backup/broken.txt.vornencrypted"), "no whole cipher block");
    const auto onlyTheBrokenCopyFails = [this](int again) {
        const auto events = run();
        for (const auto& [item, logged] : events) {
            if (item == "broken.txt") continue;
            for (const test::Logged& event : logged)
                EXPECT_LT(severityForEventCode(std::uint32_t(event.code)), 2u)
                    << again << " " << item << " " << event;
        }
        ASSERT_EQ(events.count("broken.txt"), 1u) << again;
        EXPECT_EQ(events.at("broken.txt").front().code, int(event::kCopyFailed)) << again;
    };
    onlyTheBrokenCopyFails(-1);

    writeUsersFilesNamedLikeEncryptedCopies(dir, QStringLiteral("backup"));
    const auto archiveBefore = test::treeOf(folder("archive"));
    for (int again = 0; again < 3; ++again) {
        onlyTheBrokenCopyFails(again);
        std::map<std::string, QByteArray> backup = filesOf("backup");
        EXPECT_EQ(backup["notes.txt.vornencrypted"], "not encrypted at all") << again;
        EXPECT_EQ(backup["own.txt.vornencrypted"], "mine, not encrypted either") << again;
        backup.erase("broken.txt.vornencrypted");
        EXPECT_EQ(sourceFiles(), backup) << again;
        EXPECT_EQ(test::treeOf(folder("archive")), archiveBefore) << again;
    }
}
