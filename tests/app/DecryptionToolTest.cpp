/*
 * Drives the decryption tool end to end, through its window with simulated typing and clicks, and
 * through app::decryptItem directly for free names, links and set-id bits. encryptInto makes the
 * input with the engine's own copier, so encryption and decryption are checked against each other.
 * A window test goes through openWindow, a click on a decrypt button and then waitForEnd, which
 * keeps the event loop going until the window has closed itself or shows its alert. Snapshots from
 * tree(), taken before and after, show what a decryption left alone.
 */
#include "app/decryption/Decryption.h"
#include "app/decryption/DecryptionWindowController.h"
#include "app/decryption/EncryptedFileDocument.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/ForkCopier.h"
#include "support/LogCapture.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"
#include "widgets/RootDropView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;

namespace {

const QString kPassword = QStringLiteral("correct horse");
// A wrong password whose key turns the last block of kPadded's encrypted copy into bytes that
// are no valid padding, so the decryption fails rather than yield garbage.
const QString kFailingPassword = QStringLiteral("wrong-0");
// 31 bytes taken 40 times make 1240, which is 77 blocks of 16 and 8 bytes over, so the last block
// holds both text and padding. kFailingPassword fails on exactly this text: after a change to the
// text, its length or either password, the wrong key may happen to give valid padding, and the
// test of the failure alert would no longer see a failure.
const QByteArray kPadded = QByteArray("The quarterly report, in full.\n").repeated(40);

// The bytes differ from run to run, so a test has to keep what it got here to compare with later.
QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A file that can't be opened gives a marker rather than no bytes: a missing file would otherwise
// pass for the empty one that a test expects.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes the encrypted copy of the plain file into the folder as the engine does: under the
// plain name with the ".vornencrypted" suffix, by the copier.
QString encryptInto(const QString& plainFile, const QString& folder,
                    const QString& password = kPassword) {
    copier::CopyOptions options;
    options.cryptMode = copier::CryptMode::Encrypt;
    options.password = password.toStdString();
    options.newName = QFileInfo(plainFile).fileName().toStdString() + ".vornencrypted";
    auto made = copier::qxfsCopyObject(QFile::encodeName(plainFile).toStdString(),
                                       QFile::encodeName(folder).toStdString(), options);
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value. The test
    // goes on after a failure, with an empty path as the result; the error is only read when the
    // check fails.
    EXPECT_TRUE(made.ok()) << made.error().toString().toStdString();
    return made.ok() ? QFile::decodeName(QByteArray::fromStdString(*made)) : QString();
}

// Looks at a link itself, not at its target, and keeps the set-id and sticky bits beside the
// permissions. A failed lstat gives 0, so a missing file doesn't match the modes expected here.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The owner of the item itself, without following a link; uid_t(-1), which no user has, when lstat
// fails.
uid_t ownerOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// Every item below the folder with its contents ("" for a folder, "-> target" for a link).
QMap<QString, QByteArray> tree(const QString& folder) {
    // Keys are relative to the folder, so that trees in different places can be compared, as an
    // original with its decrypted copy.
    QMap<QString, QByteArray> items;
    // Hidden items have to be asked for, and without QDir::System a link whose target is gone
    // would be left out. The iterator goes into subfolders but not through links to folders, so
    // nothing outside the folder gets into the map.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = QDir(folder).relativeFilePath(info.filePath());
        // Asked before isDir(), which follows links and would record a link to a folder as a plain
        // folder.
        if (info.isSymLink())
            items.insert(relative, "-> " + info.symLinkTarget().toUtf8());
        else
            items.insert(relative, info.isDir() ? QByteArray() : contents(info.filePath()));
    }
    return items;
}

struct DecryptionToolTest : ::testing::Test {
    test::TempDir dir;

    // A window opened on the item, the password typed in.
    app::DecryptionWindowController* openWindow(const QString& item, const QString& password) {
        // The window may be deleted once it closes, so callers put the returned pointer into a
        // QPointer at once and ask that whether the window is still there. Typing waits until the
        // window is exposed.
        app::EncryptedFileDocument* document = app::EncryptedFileDocument::open(item);
        app::DecryptionWindowController* window = document->windowController();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::keyClicks(window->passwordField(), password);
        return window;
    }
    // The failure alert on the window, if one is up.
    static QMessageBox* failureSheet(QWidget* window) {
        return window->findChild<QMessageBox*>(QStringLiteral("decryptionFailedSheet"));
    }
    // Waits for the decryption the window started to end: true once it closed the window
    // (success), false once it shows the failure alert.
    static bool waitForEnd(const QPointer<app::DecryptionWindowController>& window) {
        // The QPointer comes by reference and is asked first: the window can go away between two
        // polls, and only then is it left untouched. No longer decrypting isn't enough for a
        // failure, as the alert may not be up yet; both have to hold. qWaitFor runs the event
        // loop, which the window needs to learn of the end. After 30 seconds the check fails and
        // the result is false, as for a failure.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.isNull() || (!window->isDecrypting() && failureSheet(window)); },
            30000));
        return window.isNull();
    }
};

} // namespace

TEST_F(DecryptionToolTest, AFileAndAFolderEncryptedByTheCopierDecryptToTheOriginalsByteForByte) {
    // The originals: a file of each size class and a folder with files at several depths.
    const QString originals = dir.makeFolder(QStringLiteral("originals"));
    // Counted in blocks of 16 bytes, the sizes are none, exactly one, part of one (11 bytes),
    // 18750 whole ones (300000) and 4375 with one byte over (70001). The map also keeps the random
    // contents, which the decrypted files are compared with at the end.
    const QMap<QString, QByteArray> files{
        {QStringLiteral("empty"), QByteArray()},
        {QStringLiteral("one block.txt"), QByteArray(16, 'x')},
        {QStringLiteral("notes.txt"), QByteArray("a few words")},
        {QStringLiteral("Inner/photo.jpg"), randomBytes(300000)},
        {QStringLiteral("Inner/Deeper/scan.pdf"), randomBytes(70001)},
    };
    // The engine's encrypted copy of that folder: each file encrypted beside its folders.
    const QString encrypted = dir.makeFolder(QStringLiteral("backup/Documents"));
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString plain = dir.writeFile(QStringLiteral("originals/") + it.key(), it.value());
        // For "Inner/photo.jpg" this is backup/Documents/Inner. The folder has to exist before the
        // copier writes into it, and mkpath also succeeds when an earlier file has already made
        // it.
        const QString folder = QFileInfo(encrypted + QLatin1Char('/') + it.key()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        encryptInto(plain, folder);
    }
    // A plain file among them is copied as it is.
    dir.writeFile(QStringLiteral("backup/Documents/Inner/README"), "plain all along");
    ASSERT_EQ(contents(encrypted + QStringLiteral("/Inner/README")), "plain all along");
    // Lies directly in the temporary folder as photo.jpg.vornencrypted, so its decrypted copy is
    // expected there as photo.jpg, away from the original in originals/Inner.
    const QString single = encryptInto(originals + QStringLiteral("/Inner/photo.jpg"), dir.path());
    const QMap<QString, QByteArray> encryptedBefore = tree(encrypted);

    const struct {
        const char* what;
        QString source;
        QString expected;
    } cases[] = {
        {"a file", single, dir.filePath(QStringLiteral("photo.jpg"))},
        {"a folder, beside itself under a free name", encrypted,
         dir.filePath(QStringLiteral("backup/Documents-1"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Success deletes the window, which a plain pointer wouldn't show.
        QPointer<app::DecryptionWindowController> window = openWindow(c.source, kPassword);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Decryption Tool"));
        EXPECT_EQ(window->dropView()->path(), QUrl::fromLocalFile(c.source));
        QTest::mouseClick(window->decryptButton(), Qt::LeftButton);
        // The click returns at once: the work goes on on a thread while the window waits,
        // and can't be started twice or closed meanwhile.
        ASSERT_TRUE(window->isDecrypting());
        EXPECT_FALSE(window->decryptButton()->isEnabled());
        EXPECT_FALSE(window->passwordField()->isEnabled());
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(waitForEnd(window)) << "a decryption that succeeds closes the window";
        ASSERT_TRUE(QFileInfo::exists(c.expected));
    }
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("photo.jpg"))),
              files.value(QStringLiteral("Inner/photo.jpg")));
    // What tree() should give for the decrypted folder: the plain names without the suffix, an
    // entry without contents for each subfolder, since tree() lists those too, and the README that
    // was never encrypted. Comparing whole maps also catches a file too many, such as a leftover
    // encrypted one.
    QMap<QString, QByteArray> expected;
    for (auto it = files.begin(); it != files.end(); ++it)
        expected.insert(it.key(), it.value());
    expected.insert(QStringLiteral("Inner"), {});
    expected.insert(QStringLiteral("Inner/Deeper"), {});
    expected.insert(QStringLiteral("Inner/README"), "plain all along");
    EXPECT_EQ(tree(dir.filePath(QStringLiteral("backup/Documents-1"))), expected);
    EXPECT_EQ(tree(encrypted), encryptedBefore) << "the encrypted folder is left as it was";
}

TEST_F(DecryptionToolTest, DecryptingBesideTheSourceTakesAFreeNameAndNeverReplacesAFile) {
    const QByteArray plain = randomBytes(5000);
    const QString original = dir.writeFile(QStringLiteral("original"), plain);
    const QString folder = dir.makeFolder(QStringLiteral("f"));
    // 85 three-byte characters: a name of exactly NAME_MAX bytes.
    const QString longName = QString(85, QChar(0x20AC));
    // 85 times 3 bytes is 255, so there is no room for "-1". One character less leaves 252 bytes,
    // and with the two of "-1" the name has 254. Cutting two bytes instead would fit as well but
    // split a character.
    ASSERT_EQ(longName.toUtf8().size(), NAME_MAX);
    const struct {
        const char* what;
        QString encryptedName; // the source's name
        QStringList existing;  // plain files already in the folder
        QString expected;      // the name written
    } cases[] = {
        {"the suffix dropped",
         QStringLiteral("report.pdf.vornencrypted"),
         {},
         QStringLiteral("report.pdf")},
        {"a taken name gets -1 before the extension",
         QStringLiteral("report.pdf.vornencrypted"),
         {QStringLiteral("report.pdf")},
         QStringLiteral("report-1.pdf")},
        {"and -2 when that is taken too",
         QStringLiteral("report.pdf.vornencrypted"),
         {QStringLiteral("report.pdf"), QStringLiteral("report-1.pdf")},
         QStringLiteral("report-2.pdf")},
        {"no suffix: a new name beside itself",
         QStringLiteral("ledger"),
         {},
         QStringLiteral("ledger-1")},
        {"a hidden name has no extension",
         QStringLiteral(".profile.vornencrypted"),
         {QStringLiteral(".profile")},
         QStringLiteral(".profile-1")},
        {"a colon stays a colon", QStringLiteral("a:b.vornencrypted"), {}, QStringLiteral("a:b")},
        {"only the suffix: kept as the name",
         QStringLiteral(".vornencrypted"),
         {},
         QStringLiteral(".vornencrypted-1")},
        {"a name of NAME_MAX bytes is cut at a character to make room",
         longName,
         {},
         QString(84, QChar(0x20AC)) + QStringLiteral("-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty folder; a file left by the one before would count as a
        // taken name and shift the number.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : c.existing)
            dir.writeFile(QStringLiteral("f/") + name, "keep me");
        // The copier names its output after the original, so the copy is then renamed to the name
        // under test. Cases without the suffix thus show that decryption doesn't depend on the
        // name.
        const QString source = encryptInto(original, folder);
        const QString named = folder + QLatin1Char('/') + c.encryptedName;
        ASSERT_TRUE(QFile::rename(source, named));

        // No destination given: the result goes beside the source under the first free name, which
        // is returned as a full path.
        Result<QString> written = app::decryptItem(named, {}, kPassword);
        ASSERT_TRUE(written.ok()) << written.error().toString().toStdString();
        EXPECT_EQ(*written, folder + QLatin1Char('/') + c.expected);
        EXPECT_LE(QFile::encodeName(QFileInfo(*written).fileName()).size(), NAME_MAX);
        EXPECT_EQ(contents(*written), plain);
        for (const QString& name : c.existing)
            EXPECT_EQ(contents(folder + QLatin1Char('/') + name), "keep me") << "kept";
        EXPECT_TRUE(QFileInfo::exists(named)) << "the encrypted file stays";
    }
}

TEST_F(DecryptionToolTest, AWrongPasswordShowsPasswordIncorrectAndLeavesNothingBehind) {
    const QString plain = dir.writeFile(QStringLiteral("plain/report.txt"), kPadded);
    const QString folder = dir.makeFolder(QStringLiteral("enc"));
    const QString encrypted = encryptInto(plain, folder);
    // Taken after encrypting, so it holds just the encrypted copy; any partial output left by the
    // failed attempt would show as a difference.
    const QMap<QString, QByteArray> before = tree(folder);

    QPointer<app::DecryptionWindowController> window = openWindow(encrypted, kFailingPassword);
    EXPECT_EQ(window->passwordField()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(window->decryptButton(), Qt::LeftButton);
    EXPECT_FALSE(waitForEnd(window)) << "a failure keeps the window open";
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->decryptButton()->isEnabled()) << "and lets the user try again";
    QMessageBox* sheet = failureSheet(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->text().contains(QStringLiteral("Decryption failed")));
    EXPECT_EQ(sheet->informativeText(),
              QStringLiteral("Vorn could not decrypt the file: Password incorrect"));
    // The alert is modal to the window, so it is dismissed before the window is closed.
    sheet->accept();
    EXPECT_EQ(tree(folder), before) << "no partial output, the encrypted copy kept";
    window->close();
}

TEST_F(DecryptionToolTest, DecryptAsWritesTheChosenNameAndRefusesATakenOneOrTheSourceItself) {
    const QString plain = dir.writeFile(QStringLiteral("plain/report.pdf"), kPadded);
    const QString encrypted = encryptInto(plain, dir.makeFolder(QStringLiteral("enc")));
    const QString taken = dir.writeFile(QStringLiteral("out/taken.pdf"), "keep me");
    const struct {
        const char* what;
        QString chosen;
        bool succeeds;
    } cases[] = {
        {"a new name", dir.filePath(QStringLiteral("out/chosen.pdf")), true},
        {"a taken name: the copier's error, nothing replaced", taken, false},
        {"the source itself", encrypted, false},
    };
    // All cases use the same encrypted file, which works because a successful decryption leaves
    // its source in place. Each case opens a window of its own, as success closes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<app::DecryptionWindowController> window = openWindow(encrypted, kPassword);
        QTest::mouseClick(window->decryptAsButton(), Qt::LeftButton);
        auto* panel = window->findChild<QFileDialog*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Decrypt to..."));
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Decrypt"));
        EXPECT_EQ(panel->labelText(QFileDialog::FileName), QStringLiteral("Decrypt to:"));
        EXPECT_EQ(QFileInfo(panel->selectedFiles().value(0)).fileName(),
                  QStringLiteral("report.pdf"))
            << "the suggestion drops the suffix";
        panel->selectFile(c.chosen);
        // QFileDialog makes done() protected, but it is public in QDialog, and the virtual call
        // still reaches the dialog's own. Going past accept() also avoids the question a save
        // dialog can ask about replacing a file, so the taken name gets as far as the decryption,
        // which has to refuse it.
        static_cast<QDialog*>(panel)->done(QDialog::Accepted);
        const bool closed = waitForEnd(window);
        if (c.succeeds) {
            EXPECT_TRUE(closed);
            EXPECT_EQ(contents(c.chosen), kPadded);
            // The window is gone by now, so the checks of the alert below are only for the
            // failures.
            continue;
        }
        ASSERT_FALSE(window.isNull());
        QMessageBox* sheet = failureSheet(window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->informativeText().startsWith(
            QStringLiteral("Vorn could not decrypt the file: ")));
        // The password is right in each case, so a refused destination must not be reported as a
        // wrong one.
        EXPECT_FALSE(sheet->informativeText().contains(QStringLiteral("Password")));
        sheet->accept();
        window->close();
    }
    EXPECT_EQ(contents(taken), "keep me");
    EXPECT_FALSE(contents(encrypted).isEmpty());
    EXPECT_NE(contents(encrypted), kPadded) << "the source is still the encrypted copy";
}

TEST_F(DecryptionToolTest, AFolderIsDecryptedWithoutFollowingItsLinksOutOfIt) {
    // Outside the folder: encrypted files that a followed link would decrypt and delete.
    const QString plain = dir.writeFile(QStringLiteral("plain/secret.txt"), kPadded);
    const QString outside = dir.makeFolder(QStringLiteral("outside"));
    encryptInto(plain, outside);
    // Holds one encrypted file, a link to a folder and a link to a file. Both links lead to
    // encrypted data that the password would open, so following either would show in the result or
    // in the folder outside.
    const QString folder = dir.makeFolder(QStringLiteral("Copies"));
    encryptInto(plain, folder);
    ASSERT_EQ(::symlink(outside.toUtf8().constData(),
                        (folder + QStringLiteral("/link to outside")).toUtf8().constData()),
              0);
    ASSERT_EQ(
        ::symlink((outside + QStringLiteral("/secret.txt.vornencrypted")).toUtf8().constData(),
                  (folder + QStringLiteral("/linked.vornencrypted")).toUtf8().constData()),
        0);
    const QMap<QString, QByteArray> outsideBefore = tree(outside);

    Result<QString> written = app::decryptItem(folder, {}, kPassword);
    ASSERT_TRUE(written.ok()) << written.error().toString().toStdString();
    EXPECT_EQ(tree(outside), outsideBefore);
    const QMap<QString, QByteArray> decrypted = tree(*written);
    EXPECT_EQ(decrypted.value(QStringLiteral("secret.txt")), kPadded);
    EXPECT_FALSE(decrypted.contains(QStringLiteral("secret.txt.vornencrypted")));
    EXPECT_TRUE(decrypted.value(QStringLiteral("link to outside")).startsWith("-> "));
    EXPECT_TRUE(decrypted.value(QStringLiteral("linked.vornencrypted")).startsWith("-> "))
        << "a link is copied as a link, never decrypted through";
    // The decrypted file and the two links: nothing from behind the links was added.
    EXPECT_EQ(decrypted.size(), 3);

    // A link the user drops stands for what it names: that is decrypted, beside the link.
    const QString shortcut = dir.filePath(QStringLiteral("Shortcut.vornencrypted"));
    ASSERT_EQ(
        ::symlink((outside + QStringLiteral("/secret.txt.vornencrypted")).toUtf8().constData(),
                  shortcut.toUtf8().constData()),
        0);
    Result<QString> throughLink = app::decryptItem(shortcut, {}, kPassword);
    ASSERT_TRUE(throughLink.ok()) << throughLink.error().toString().toStdString();
    EXPECT_EQ(*throughLink, dir.filePath(QStringLiteral("Shortcut")));
    EXPECT_EQ(contents(*throughLink), kPadded);
    EXPECT_FALSE(QFileInfo(*throughLink).isSymLink());
    EXPECT_EQ(tree(outside), outsideBefore);
}

TEST_F(DecryptionToolTest, AnUntitledWindowWaitsForADropAndItsPictureIsWritten) {
    QPointer<app::DecryptionWindowController> window =
        app::EncryptedFileDocument::open()->windowController();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->dropView()->path().isEmpty());
    EXPECT_TRUE(window->dropView()->acceptsFiles());
    EXPECT_EQ(window->dropView()->captionText(), QStringLiteral("Encrypted File/Folder"));
    EXPECT_EQ(window->dropView()->nameText(), QStringLiteral("Drop file/folder here"));
    EXPECT_FALSE(window->decryptButton()->isEnabled());
    EXPECT_FALSE(window->decryptAsButton()->isEnabled());

    const QString plain = dir.writeFile(QStringLiteral("plain/Tax return 2025.pdf"), kPadded);
    const QString encrypted = encryptInto(plain, dir.makeFolder(QStringLiteral("Backup")));
    window->dropView()->parseURL(QUrl::fromLocalFile(encrypted));
    EXPECT_TRUE(window->decryptButton()->isEnabled());
    QTest::keyClicks(window->passwordField(), kPassword);
    // One character is shown for each one typed, but not the characters themselves.
    EXPECT_EQ(window->passwordField()->displayText().size(), kPassword.size());
    EXPECT_NE(window->passwordField()->displayText(), kPassword);

    window->resize(460, 200);
    QTest::qWait(50);
    // Needs VORN_BUILD_DIR in the environment: without it the value is empty and the path becomes
    // /screenshots at the root of the file system.
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/decryption-window.png");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    window->close();
}

// A decrypted program keeps its set-id bits only where it keeps its owner and group: root's
// decryption does, another user's copy is theirs and runs as them, so it goes without, said once.
TEST_F(DecryptionToolTest, ADecryptedProgramKeepsItsSetIdBitsOnlyUnderItsOwnOwner) {
    // Giving files to another user and becoming one, as done below, both need root.
    VORN_SKIP_UNLESS_ROOT();
    constexpr uid_t kAuthor = 4242; // another user again: the kernel keeps any id
    const QString shared = dir.makeFolder(QStringLiteral("shared"));
    // The child process below runs as another user. It has to be able to pass through the
    // temporary folder (0755) and to create its output in the shared one (01777, open to
    // everybody, with the sticky bit so that users can't remove each other's files).
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString program = dir.writeFile(QStringLiteral("shared/program"), "#!/bin/sh\necho\n");
    // The owner comes before the mode: changing the owner of an executable clears its set-id bits,
    // so in the other order 04755 would end up as 0755.
    ASSERT_EQ(::chown(QFile::encodeName(program).constData(), kAuthor, kAuthor), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 04755), 0);
    const QString encrypted = encryptInto(program, shared);
    // The encrypted copy has to carry the set-user-ID bit itself, or the checks below would find
    // it missing for the wrong reason.
    ASSERT_EQ(modeOf(encrypted), 04755u);

    const QString byRoot = shared + QStringLiteral("/by-root");
    ASSERT_TRUE(app::decryptItem(encrypted, byRoot, kPassword).ok());
    EXPECT_EQ(modeOf(byRoot), 04755u);
    EXPECT_EQ(ownerOf(byRoot), kAuthor);

    const QString byNobody = shared + QStringLiteral("/by-nobody");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The switch of user can't be undone, so it happens in a child and the parent stays root.
    // Groups are dropped first, then the group id and the user id last: once the user id is gone,
    // the process may no longer change the others. Setting the real, effective and saved ids
    // leaves no way back to root. _exit ends the child without running the exit handlers and
    // destructors it inherited from the test program.
    if (child == 0) {
        // No test assertions here: they would stay in this process.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(test::kNobody, test::kNobody,
                                                        test::kNobody) != 0 ||
            ::setresuid(test::kNobody, test::kNobody, test::kNobody) != 0)
            ::_exit(2);
        // The exit code carries the outcome to the parent: 2 when the switch of user failed, 3
        // when the decryption did, 4 when the log names the dropped bit not at all or more than
        // once, 0 when all is well.
        const test::LogCapture log;
        const bool decrypted = app::decryptItem(encrypted, byNobody, kPassword).ok();
        ::_exit(!decrypted ? 3 : log.text().count(QStringLiteral("set-user-ID")) != 1 ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself; one killed by a signal
    // fails the first half of the check.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "exit " << WEXITSTATUS(status) << " (3: not decrypted, 4: not said once)";
    // 04755 without the set-user-ID bit: the ordinary permissions are kept, and the file belongs
    // to the user who decrypted it.
    EXPECT_EQ(modeOf(byNobody), 0755u);
    EXPECT_EQ(ownerOf(byNobody), test::kNobody);
}
