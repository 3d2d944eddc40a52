// A backup whose destination is switched to encrypted after a plain run: the next run of the
// real engine leaves no readable copy of any file in the destination or in its archive, and
// every copy there decrypts to its source.
#include "FreshAuthFile.h"
#include "ProgramRuns.h"
#include "ProgramStores.h"

#include "core/auth/Obfuscation.h"
#include "core/codes/ErrorDomains.h"
#include "core/codes/ErrorTexts.h"
#include "core/codes/EventCodes.h"
#include "engine/copier/CopyBuffers.h"
#include "engine/copier/EncryptedCopies.h"
#include "support/TempDir.h"

#include <QFile>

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

    void encryptBackup() {
        auto context = store::ObjectContext::create(
                           store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                                    store::OpenMode::ReadWrite)
                               .value())
                           .value();
        for (store::ManagedObject* root : context->fetch(QStringLiteral("PathRoot")).value())
            if (root->value(u"path").toString().endsWith(QStringLiteral("/backup")))
                root->setValue(u"encrypted", true);
        store::ManagedObject* settings = context->fetch(QStringLiteral("Settings")).value().first();
        settings->setValue(u"encryptionPWData", auth::obfuscateString(kPassword));
        ASSERT_TRUE(context->save().ok());
    }

    std::map<std::string, std::vector<test::Logged>> run() {
        return test::runAndReadEvents(storePath, QStringLiteral("Photos"));
    }

    // The files of the source by their paths, with their contents.
    std::map<std::string, QByteArray> sourceFiles() {
        std::map<std::string, QByteArray> files;
        for (const auto& [path, contents] : test::treeOf(folder("source")))
            if (!path.ends_with('/')) files[path] = contents;
        return files;
    }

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
    const QString changed = dir.filePath(QStringLiteral("source/changed.txt"));
    const utimbuf later{::time(nullptr) + 60, ::time(nullptr) + 60};
    ASSERT_EQ(::utime(changed.toLocal8Bit().constData(), &later), 0);
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("source/removed.txt"))));
    // An older engine left one file both encrypted and, beside it, plain and readable.
    const QString photo = dir.filePath(QStringLiteral("backup/Album/photo.jpg"));
    dir.writeFile(QStringLiteral("backup/Album/photo.jpg.vornencrypted"),
                  ciphered(QByteArray(kMarker) + "photo", copier::CipherDirection::Encrypt));
    struct stat plainCopy {};
    ASSERT_EQ(::stat(photo.toLocal8Bit().constData(), &plainCopy), 0);
    const timespec dates[2] = {plainCopy.st_atim, plainCopy.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD,
                          (photo + QStringLiteral(".vornencrypted")).toLocal8Bit().constData(),
                          dates, 0),
              0);
    const auto events = run();
    for (const auto& [item, logged] : events)
        for (const test::Logged& event : logged)
            EXPECT_LT(severityForEventCode(std::uint32_t(event.code)), 2u) << item << " " << event;

    // No readable copy anywhere: every file read holds no plain text.
    for (const char* where : {"backup", "archive"})
        for (const auto& [path, contents] : test::treeOf(folder(where)))
            EXPECT_FALSE(contents.contains(kMarker)) << where << "/" << path;

    // Each source file has exactly its encrypted copy, which decrypts to it; ".DS_Store" stays
    // plain under its own name.
    std::map<std::string, QByteArray> backup;
    for (const auto& [path, contents] : test::treeOf(folder("backup")))
        if (!path.ends_with('/')) backup[path] = contents;
    std::map<std::string, QByteArray> expected;
    for (const auto& [path, contents] : sourceFiles())
        expected[path == ".DS_Store" ? path : path + std::string(kSuffix)] = contents;
    ASSERT_EQ(backup.size(), expected.size());
    for (const auto& [path, contents] : expected) {
        ASSERT_EQ(backup.count(path), 1u) << path;
        EXPECT_EQ(path == ".DS_Store" ? backup[path] : decrypted(backup[path]), contents) << path;
    }

    // The archive holds the replaced and the deleted file, both encrypted.
    std::map<std::string, QByteArray> archived;
    for (const auto& [path, contents] : test::treeOf(folder("archive")))
        if (!path.ends_with('/')) archived[path.substr(path.rfind('/') + 1)] = contents;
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
