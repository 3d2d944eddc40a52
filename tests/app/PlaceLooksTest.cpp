/*
 * Checks that asking what a place is doesn't block: place() answers nullopt until a look has
 * finished and placeSeen is emitted, and after that gives what was found. The first two tests use
 * a look that hangs until letGo(), so they decide when it ends. The last one leaves the cache out
 * and asks the real file system.
 */
#include "HeldPlaceLook.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorn;
using app::PlaceKind;
using app::PlaceLooks;

TEST(PlaceLooks, APlaceWhoseLookHangsIsUnknownWithoutWaitingAndIsLookedAtOnce) {
    test::HeldPlaceLook held;
    const PlaceKind volume{PlaceKind::RemovableVolume, true, QStringLiteral("Backup")};
    PlaceLooks looks(held.look(volume));
    QSignalSpy seen(&looks, &PlaceLooks::placeSeen);

    EXPECT_EQ(looks.place(QStringLiteral("/media/Backup")), std::nullopt);
    // Asking again while the look hangs must not start another: started() is still 1 at the end,
    // after three questions.
    EXPECT_EQ(looks.place(QStringLiteral("/media/Backup")), std::nullopt);
    held.letGo();
    ASSERT_TRUE(seen.wait(5000));
    EXPECT_EQ(seen.takeFirst().value(0).toString(), QStringLiteral("/media/Backup"));
    EXPECT_EQ(looks.place(QStringLiteral("/media/Backup")), volume);
    EXPECT_EQ(held.started(), 1);
}

TEST(PlaceLooks, ALookThatOutlivesItsOwnerOrANewLookIsDropped) {
    test::HeldPlaceLook held;
    const PlaceKind folder{PlaceKind::Folder, true, QStringLiteral("a")};
    {
        // Goes out of scope while its look still hangs. letGo() comes only later, so a destructor
        // that waited for the look would block the test here.
        PlaceLooks gone(held.look(folder));
        EXPECT_EQ(gone.place(QStringLiteral("/a")), std::nullopt);
    }
    PlaceLooks looks(held.look(folder));
    QSignalSpy seen(&looks, &PlaceLooks::placeSeen);
    EXPECT_EQ(looks.place(QStringLiteral("/a")), std::nullopt);
    const PlaceKind file{PlaceKind::File, true, QStringLiteral("a")};
    // Replaces the look while the old one hangs, so the next question is put to the new one.
    looks.setLook([file](const QString&) { return file; });
    EXPECT_EQ(looks.place(QStringLiteral("/a")), std::nullopt);
    ASSERT_TRUE(seen.wait(5000));
    held.letGo();
    // The held look's answer, which the new look replaced, never comes.
    EXPECT_FALSE(seen.wait(200));
    // Would be the folder if the old answer had got through.
    EXPECT_EQ(looks.place(QStringLiteral("/a")), file);
}

TEST(PlaceLooks, TheFileSystemsAnswerTellsFoldersFilesDanglingLinksAndNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Photos")));
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath("dangling.txt")));

    struct Case {
        const char* name;
        PlaceKind expected;
    };
    // A dangling link counts as a file that is there, though its target isn't; a name with nothing
    // behind it differs only in the second value, false.
    const Case cases[] = {
        {"Photos", {PlaceKind::Folder, true, QStringLiteral("Photos")}},
        {"notes.txt", {PlaceKind::File, true, QStringLiteral("notes.txt")}},
        {"dangling.txt", {PlaceKind::File, true, QStringLiteral("dangling.txt")}},
        {"missing.txt", {PlaceKind::File, false, QStringLiteral("missing.txt")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::lookAtPlace(dir.filePath(QString::fromLatin1(c.name))), c.expected)
            << c.name;
}
