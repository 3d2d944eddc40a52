/*
 * Runs the engines behind folder roots and list roots through a root's life: opening, answering
 * the top item, noticing that the folder has gone, and closing. Each test adds roots to the
 * script, opens them, and then asks the engine, since its answers depend on what opening took hold
 * of. Outcomes are read from the returned items, from the disk and from the run log, where some
 * tests expect one event and others none.
 */
#include "RootEngineFixture.h"

#include "core/codes/EventCodes.h"
#include "core/monitor/MonitorDataNode.h"
#include "core/util/InternalError.h"
#include "engine/items/ConcreteItem.h"
#include "engine/rootengines/EngineRoots.h"
#include "engine/roots/ReplaceIntents.h"

#include "support/Skip.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

using namespace vorn;
using namespace vorn::test;
using engine::RootEngine;

TEST_F(EngineRootFixture, OpenRootAnswersItsFolderAndClosingReleasesIt) {
    auto* root = folderRoot(QStringLiteral("r"));
    dir.writeFile(QStringLiteral("r/a.txt"), "a");
    ASSERT_TRUE(root->open());

    auto top = engineOf(root).concreteItemWithError();
    ASSERT_TRUE(top.ok()) << top.error().toString().toStdString();
    EXPECT_EQ((*top)->path(), dir.filePath(QStringLiteral("r")));
    auto names = (*top)->childrenNames();
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(engineOf(root).stillExists());

    EXPECT_TRUE(root->close());
    // The engine can still be asked after closing, but its concrete root is no longer open and the
    // root no longer gives a local path.
    EXPECT_FALSE(engineOf(root).concreteRoot().isOpen());
    EXPECT_TRUE(root->localFSPath().isEmpty());
    EXPECT_TRUE(runLog->events.isEmpty());
}

// A folder at the right path isn't enough: it must be the one that was opened. The original still
// exists under its new name, so the new folder can't have been given the same inode number. The
// check itself logs the event, once.
TEST_F(EngineRootFixture, FolderReplacedUnderTheRunReadsAsGoneWithEvent24) {
    auto* root = folderRoot(QStringLiteral("r"));
    ASSERT_TRUE(root->open());
    // What an unmounted volume leaves: another, empty folder at the same path.
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("r"), QStringLiteral("r-away")));
    dir.makeFolder(QStringLiteral("r"));

    EXPECT_FALSE(engineOf(root).stillExists());
    const LoggedEvent event = onlyEvent();
    EXPECT_EQ(event.code, event::kBaseVanished);
    EXPECT_EQ(event.details.value(QStringLiteral("Paths")).toString(),
              dir.filePath(QStringLiteral("r")));
}

TEST_F(EngineRootFixture, VolumeUnmountedUnderTheRunReadsAsGone) {
    VORN_SKIP_UNLESS_ROOT();
    auto* root = folderRoot(QStringLiteral("mnt"));
    const QByteArray mountPoint = QFile::encodeName(root->path());
    // Mounted before the root is opened, so that the root holds the volume and not the folder
    // beneath it.
    ASSERT_EQ(mount("vorn-test", mountPoint.constData(), "tmpfs", 0, "size=1m"), 0);
    dir.writeFile(QStringLiteral("mnt/on-the-volume"), "x");
    ASSERT_TRUE(root->open());
    EXPECT_TRUE(engineOf(root).stillExists());

    // The run holds the folder open, so the volume can only go lazily, as a forced unmount.
    ASSERT_EQ(umount2(mountPoint.constData(), MNT_DETACH), 0);
    EXPECT_FALSE(engineOf(root).stillExists());
    EXPECT_EQ(loggedCodes(), QList<qint32>{event::kBaseVanished});
    // Closing must still succeed after the volume has gone. A lazily detached volume stays alive
    // in the kernel until the last descriptor on it is closed.
    EXPECT_TRUE(root->close());
}

TEST_F(EngineRootFixture, WithoutADaemonEveryRootAnswersNoMonitorDataAndClearsBothFlags) {
    auto* folder = folderRoot(QStringLiteral("r"));
    auto* list = addRoot<model::ItemizedRoot>("ItemizedRoot");
    auto* member = addPathInside(list, dir.makeFolder(QStringLiteral("m")));
    member->setName(QStringLiteral("m"));
    ASSERT_TRUE(folder->open());
    ASSERT_TRUE(list->open());

    // Both flags are passed by reference and start as true, so that clearing them can be seen.
    // They are set again before the second call for the same reason.
    bool use = true;
    bool trust = true;
    EXPECT_EQ(engineOf(folder).monitorData(use, trust), nullptr);
    EXPECT_FALSE(use);
    EXPECT_FALSE(trust);

    use = trust = true;
    monitor::MonitorDataNode* listData = engineOf(list).monitorData(use, trust);
    ASSERT_NE(listData, nullptr); // the list's virtual top, with no member data under it
    EXPECT_EQ(listData->childWithName(u"m", false), nullptr);
    EXPECT_FALSE(use);
    EXPECT_FALSE(trust);
    EXPECT_TRUE(runLog->events.isEmpty());
}

// A list root has no folder of its own on disk, so its top item is a placeholder: it has no
// attributes, lists the members' names, and hands out each member's own folder. The members are
// added as beta, Alpha and listed as Alpha, beta.
TEST_F(EngineRootFixture, ListRootPlaceholderListsItsMembersAndRefusesChanges) {
    auto* list = addRoot<model::ItemizedRoot>("ItemizedRoot");
    for (const char* name : {"beta", "Alpha"}) {
        auto* member = addPathInside(list, dir.makeFolder(QString::fromLatin1(name)));
        member->setName(QString::fromLatin1(name));
    }
    ASSERT_TRUE(list->open());
    auto made = engineOf(list).concreteItemWithError();
    ASSERT_TRUE(made.ok());
    engine::ConcreteItem& placeholder = **made;
    EXPECT_EQ(placeholder.attributes(), nullptr);
    EXPECT_EQ(placeholder.owningRoot(), list);
    EXPECT_EQ(placeholder.childrenNames().value(), (std::vector<std::string>{"Alpha", "beta"}));
    auto member = placeholder.concreteChildNamed("beta", false);
    ASSERT_TRUE(member.ok());
    ASSERT_NE(*member, nullptr);
    EXPECT_EQ((*member)->path(), dir.filePath(QStringLiteral("beta")));
    // An unknown member is answered with null and no error, as a missing file is in a real folder.
    EXPECT_EQ(placeholder.concreteChildNamed("gamma", false).value(), nullptr);

    // Operations that need a real object throw an internal error instead of returning a failed
    // status, so a caller can't overlook the misuse. Even the question whether it is encrypted is
    // refused.
    const struct {
        const char* message;
        std::function<void()> call;
    } refusals[] = {
        {"Improper use of ItemizedConcreteItem--copyAttributesFrom",
         [&] { (void)placeholder.copyAttributesFrom(**member); }},
        {"Improper use of ItemizedConcreteItem--deleteWithError",
         [&] { (void)placeholder.deleteObject(); }},
        {"Improper use of ItemizedConcreteItem--createSubdirectory",
         [&] { (void)placeholder.createSubdirectory("x", **member); }},
        {"Improper use of ItemizedConcreteItem--createCItem",
         [&] { (void)placeholder.createCItem("x", **member, false); }},
        {"Improper use of ItemizedConcreteItem--encrypted", [&] { (void)placeholder.encrypted(); }},
    };
    for (const auto& refusal : refusals) {
        try {
            refusal.call();
            // Reached only if the call returned, which means the misuse went through.
            ADD_FAILURE() << "no exception for " << refusal.message;
        } catch (const InternalErrorException& e) {
            EXPECT_STREQ(e.what(), refusal.message);
        }
    }
}

TEST_F(EngineRootFixture, BlessHidesTheSystemItemsAndRunsNoProgramByDefault) {
    auto* root = folderRoot(QStringLiteral("boot"));
    dir.makeFolder(QStringLiteral("boot/usr"));
    dir.makeFolder(QStringLiteral("boot/dev"));
    dir.makeFolder(QStringLiteral("boot/Users"));
    ASSERT_TRUE(root->open());
    EXPECT_TRUE(engineOf(root).setPermissionsEnabled());

    const Status blessed = engineOf(root).blessForBooting();
    ASSERT_TRUE(blessed.ok()) << blessed.error().toString().toStdString();
    auto top = engineOf(root).concreteItemWithError();
    ASSERT_TRUE(top.ok());
    // The child is checked for null before its attributes are read, because a lookup that finds
    // nothing still succeeds.
    const auto visible = [&](const char* name) {
        auto child = (*top)->concreteChildNamed(name, false);
        return child.ok() && *child && (*child)->attributes()->visible();
    };
    EXPECT_FALSE(visible("usr"));
    EXPECT_FALSE(visible("dev"));
    EXPECT_TRUE(visible("Users"));
}

TEST_F(EngineRootFixture, OpeningARootMendsAReplacementACrashLeftHalfDone) {
    TempDir records;
    // Set before the record is written and the root opened, so that both use this test's own
    // folder.
    engine::setReplaceIntentFolder(records.path());
    auto* root = folderRoot(QStringLiteral("r"));
    // Set aside, the copy not yet renamed: the name stands empty.
    dir.writeFile(QStringLiteral("r/SET.tmpvorncopy"), "old content");
    dir.writeFile(QStringLiteral("r/NEW.tmpvorncopy"), "new content");
    ASSERT_TRUE(engine::recordReplaceIntent({QFile::encodeName(root->path()).toStdString(), "",
                                             "a.txt", "NEW.tmpvorncopy", "SET.tmpvorncopy"})
                    .ok());

    // Opening does the mending, so the files and the record must be in place by now.
    ASSERT_TRUE(root->open());
    // The setting isn't held by the fixture, so it is changed here before the temporary folder
    // goes away with the test.
    engine::setReplaceIntentFolder(QString());
    EXPECT_EQ(QDir(root->path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
    QFile file(dir.filePath(QStringLiteral("r/a.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The replacement is undone, not finished: the file set aside gets its name back and the new
    // copy is removed. The record goes too, so a later opening has nothing left to mend.
    EXPECT_EQ(file.readAll(), "old content");
    EXPECT_TRUE(QDir(records.path()).isEmpty());
}
