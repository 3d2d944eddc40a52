/*
 * Carries out the actions that follow a script's run and checks what they start, wait for and log.
 * Tests add action objects to the settings of one script, then run them together through
 * doAfterActions or singly through actWithScript. Tools such as systemctl, xdg-open and paplay are
 * replaced by recorders whose calls are read back afterwards, or by small programs that write down
 * how they were started. Power actions work in two steps: running one only notes its kind in state
 * shared by the whole process, and executePostponedPowerAction acts on it later.
 */
#include "core/ipc/BusNames.h"
#include "core/model/RunLog.h"
#include "core/util/Paths.h"
#include "core/util/SoundFiles.h"
#include "core/util/ToolRunner.h"
#include "core/util/UniqueFd.h"
#include "engine/actions/EngineOpenFileAction.h"
#include "engine/actions/EnginePlaySoundAction.h"
#include "engine/actions/EnginePowerAction.h"
#include "engine/actions/EngineQuitSomeAppAction.h"
#include "engine/run/DesktopNotices.h"
#include "engine/run/EngineFixture.h"
#include "engine/runlog/RunLogFiles.h"
#include "support/ProcessSignal.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gmock/gmock.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vorn;
using testing::HasSubstr;

namespace {

// Gives each test a new script named "Photos" with folders and tool recorders of its own. The
// postponed power kind belongs to no script or action object, so it is cleared before and after
// each test; otherwise one test's choice would carry over into the next.
class EngineActionsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        script = newRunScript(QStringLiteral("Photos"));
        engine::EnginePowerAction::clearPostponedPowerAction();
    }
    void TearDown() override { engine::EnginePowerAction::clearPostponedPowerAction(); }

    // T must be the C++ class that belongs to the entity name. The order matters only when
    // doAfterActions runs several actions; tests that call actWithScript on the returned action
    // can leave it at 0.
    template <typename T> T* addAfterAction(const char* entity, double order = 0) {
        auto* action = insert<T>(entity);
        action->setValue(u"order", order);
        script->settings()->addToMany(u"afterActions", action);
        return action;
    }

    // An executable shell script in the test folder.
    QString writeProgram(const QString& name, const QByteArray& body) {
        const QString path = dir.writeFile(name, "#!/bin/sh\n" + body);
        // Adds the owner's execute bit and keeps the other permissions. The bit matters beyond
        // starting the file: it is part of what makes an open action run a file instead of opening
        // it.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    engine::EngineRunScript* script = nullptr;
    // Declared before standIns, so the folder is destroyed after it: members go in reverse order
    // of declaration.
    test::TempDir tools;
    test::ToolStandIns standIns;
};

// Kind 0 runs first and kind 1 second, and the second replaces the first. At the end there is a
// single systemctl call, "suspend", and no "poweroff".
TEST_F(EngineActionsTest, OfTwoPowerActionsOnlyTheLastOnesKindIsCarriedOutAtTheEnd) {
    addAfterAction<engine::EnginePowerAction>("PowerAction", 0)->setKind(0);
    addAfterAction<engine::EnginePowerAction>("PowerAction", 1)->setKind(1);
    // The recorder has to be in place before the run, so that a call made too early would be seen.
    standIns.record(tools, QStringLiteral("systemctl"));

    script->doAfterActions();
    EXPECT_EQ(engine::EnginePowerAction::postponedPowerAction(), 1);
    EXPECT_TRUE(standIns.recordedCalls(tools, QStringLiteral("systemctl")).isEmpty())
        << "nothing happens during the run";

    // No daemon answers on the test's system bus: the system is asked directly.
    engine::EnginePowerAction::executePostponedPowerAction();
    EXPECT_EQ(standIns.recordedCalls(tools, QStringLiteral("systemctl")),
              (QList<QStringList>{{QStringLiteral("suspend")}}));
}

// Each row gives a kind and the systemctl calls it should lead to. Kinds 2 and 7 lead to none, so
// an unknown number must not fall through to one of the two commands.
TEST_F(EngineActionsTest, EachPostponedKindAsksTheSystemForItsOwnThing) {
    const struct {
        int kind;
        QList<QStringList> calls;
    } cases[] = {
        {0, {{QStringLiteral("poweroff")}}},
        {1, {{QStringLiteral("suspend")}}},
        {2, {}},
        {7, {}},
    };
    for (const auto& c : cases) {
        // A folder for each case, so that the recorded calls are those of this case alone.
        test::TempDir folder;
        // The recorder fails with status 1 on purpose: the status must turn up at the end of the
        // logged message.
        standIns.record(folder, QStringLiteral("systemctl"), "exit 1\n");
        auto* action = addAfterAction<engine::EnginePowerAction>("PowerAction");
        action->setKind(c.kind);
        // The script gathers one more action in every pass. Running just this one keeps the kinds
        // of earlier passes from being postponed again.
        action->actWithScript(*script);

        testing::internal::CaptureStderr();
        engine::EnginePowerAction::executePostponedPowerAction();
        const std::string logged = testing::internal::GetCapturedStderr();

        EXPECT_EQ(standIns.recordedCalls(folder, QStringLiteral("systemctl")), c.calls) << c.kind;
        if (c.kind == 0) {
            EXPECT_THAT(logged, HasSubstr("Couldn't shut down computer: 1"));
        } else if (c.kind == 1) {
            EXPECT_THAT(logged, HasSubstr("Couldn't put computer to sleep: 1"));
        }
        // The kind is reset even though the command failed, so calling the function again would
        // not repeat the request.
        EXPECT_EQ(engine::EnginePowerAction::postponedPowerAction(), model::PowerAction::kNone)
            << "carried out once";
    }
}

TEST_F(EngineActionsTest, AnExecutableScriptIsRunAndWaitedFor) {
    // The program sleeps for a second before it creates this marker. An action that returned
    // without waiting would find no marker.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString program = writeProgram(QStringLiteral("tidy up.sh"),
                                         "sleep 1\necho done > '" + marker.toUtf8() + "'\n");
    auto* action = addAfterAction<engine::EngineOpenFileAction>("OpenFileAction");
    // The space in "tidy up.sh" is percent-encoded in the URL; it has to come back as one path for
    // the program to start, and the name is shown decoded in the waiting text.
    action->setUrl(QUrl::fromLocalFile(program).toString());
    QStringList shownPaths;
    // Collects the path text at each change notice. Exactly two are expected: the waiting text
    // when the program starts and an empty string when it has ended.
    script->addRunStateObserver([&shownPaths](model::Script& s, model::Script::RunStateKey key) {
        if (key == model::Script::RunStateKey::CurrentItemPath)
            shownPaths.append(s.currentItemPath());
    });
    standIns.record(tools, QStringLiteral("xdg-open"));

    script->doAfterActions();

    EXPECT_TRUE(QFile::exists(marker)) << "the action returned before the program ended";
    EXPECT_EQ(shownPaths,
              (QStringList{QStringLiteral("Waiting for tidy up.sh to finish..."), QString()}));
    EXPECT_TRUE(standIns.recordedCalls(tools, QStringLiteral("xdg-open")).isEmpty());
}

TEST_F(EngineActionsTest, ACancelStopsTheWaitAndLeavesTheProgramRunning) {
    // The program writes the sleeper's pid first and its own second, so once pidFile exists
    // sleeperFile does too. The marker is touched only after the sleep has ended, which would show
    // that the program ran to its end.
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const QString sleeperFile = dir.filePath(QStringLiteral("sleeper"));
    const QString marker = dir.filePath(QStringLiteral("finished"));
    // The long wait is a child of its own, for the test to end it too when it is done.
    const QString program = writeProgram(
        QStringLiteral("long.sh"), "sleep 60 </dev/null >/dev/null 2>&1 &\necho $! > '" +
                                       sleeperFile.toUtf8() + "'\necho $$ > '" + pidFile.toUtf8() +
                                       "'\nwait $!\ntouch '" + marker.toUtf8() + "'\n");
    auto* action = addAfterAction<engine::EngineOpenFileAction>("OpenFileAction");
    action->setUrl(program); // a bare path names the file too

    // The action blocks this thread while it waits, so the cancel has to come from another one. It
    // is sent once the program has started, or after 20 seconds in any case, so that a program
    // that never starts cannot hold up the test.
    std::thread canceller([this, pidFile] {
        const QDeadlineTimer deadline(20'000);
        while (!QFile::exists(pidFile) && !deadline.hasExpired())
            QThread::msleep(20);
        script->cancel();
    });
    action->actWithScript(*script);
    // Joined before any ASSERT that could leave the function: destroying a thread that is still
    // joinable ends the whole test process.
    canceller.join();

    EXPECT_FALSE(QFile::exists(marker));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t running = pid.readAll().trimmed().toInt();
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_TRUE(test::signalProcess(running, 0)) << "the program goes on after the wait";
    // The shell is killed before its sleeper. The other way round, its wait would return and it
    // would go on to touch the marker.
    test::signalProcess(running, SIGKILL);
    QFile sleeper(sleeperFile);
    if (sleeper.open(QIODevice::ReadOnly))
        test::signalProcess(pid_t(sleeper.readAll().trimmed().toInt()), SIGKILL);
    // A cancelled wait has to clear the waiting text, just as a finished one does.
    EXPECT_EQ(script->currentItemPath(), QString());
}

// What each descriptor of this process leads to ("/dev/null", "pipe:[123]", a path), by number.
QMap<int, QString> descriptorTargets(const QByteArray& listing) {
    QMap<int, QString> targets;
    // Only the first space separates number and target, so a path with spaces stays whole: "1
    // /tmp/a b" gives 1 and "/tmp/a b". Lines without a space, such as the empty one after the
    // last newline, are skipped.
    for (const QByteArray& line : listing.split('\n'))
        if (const qsizetype space = line.indexOf(' '); space > 0)
            targets.insert(line.left(space).toInt(), QString::fromLocal8Bit(line.mid(space + 1)));
    return targets;
}

TEST_F(EngineActionsTest, ProgramsStartedForTheUserGetNoneOfTheEnginesOpenFiles) {
    // What the engine inherited from whoever started it: its output (standing in for the
    // daemon's) and a file opened without close-on-exec (a root-only file, say).
    const UniqueFd inherited(::open("/etc/passwd", O_RDONLY));
    ASSERT_TRUE(inherited.isValid());
    // The targets of the engine's own input and output. A pipe's target includes its inode number,
    // so a program that had been handed the same pipe would show the very same text.
    QMap<int, QString> own;
    for (int fd = 0; fd <= 2; ++fd)
        own.insert(fd, QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)));

    // Each program writes down its descriptors; the one that reads the folder is gone by the
    // time the targets are read, and is left out.
    const auto lister = [this](const QString& name) {
        // The program collects all lines before it opens this file for writing, so the listing's
        // own descriptor does not appear in it.
        const QString listing = dir.filePath(name + QStringLiteral(".fds"));
        const QString path = dir.writeFile(
            name, "#!/usr/bin/python3\nimport os\nlines = []\n"
                  "for fd in os.listdir('/proc/self/fd'):\n"
                  "    try: lines.append(fd + ' ' + os.readlink('/proc/self/fd/' + fd) + '\\n')\n"
                  "    except OSError: pass\n"
                  "with open('" +
                      listing.toUtf8() + "', 'w') as out: out.writelines(lines)\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return std::pair{path, listing};
    };
    // One program for each way of starting, each with a listing of its own, so no case can read
    // what another left.
    const auto [program, programListing] = lister(QStringLiteral("program"));
    const auto [opener, openerListing] = lister(QStringLiteral("opener"));
    const auto [notifier, noticeListing] = lister(QStringLiteral("notifier"));
    ToolRunner::setProgramPath(QStringLiteral("xdg-open"), opener);
    ToolRunner::setProgramPath(QStringLiteral("notify-send"), notifier);

    // The starts are kept as functions and run in the loop below, under the trace that names the
    // case.
    const struct {
        const char* what;
        std::function<void()> start;
        QString listing;
    } cases[] = {
        {"a program the action runs and waits for",
         [&] {
             auto* action = addAfterAction<engine::EngineOpenFileAction>("OpenFileAction");
             action->setUrl(QUrl::fromLocalFile(program).toString());
             action->actWithScript(*script);
         },
         programListing},
        {"the opener of a document",
         [&] {
             auto* action = addAfterAction<engine::EngineOpenFileAction>("OpenFileAction");
             // This file has no execute bit, so the action hands it to xdg-open, which now leads
             // to the opener program.
             action->setUrl(QUrl::fromLocalFile(dir.writeFile(QStringLiteral("notes.txt"), "notes"))
                                .toString());
             action->actWithScript(*script);
         },
         openerListing},
        {"the desktop notice tool",
         [] {
             engine::notifyWithTitle(QStringLiteral("Photos"), QStringLiteral("Run beginning"),
                                     false);
             // The listing is read as soon as start returns, so the notice tool must have ended by
             // then.
             engine::waitForLastNotice();
         },
         noticeListing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.start();
        QFile listing(c.listing);
        ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
        const QMap<int, QString> targets = descriptorTargets(listing.readAll());
        // The keys of a QMap come sorted, so this demands exactly 0, 1 and 2. The file opened
        // above would show as a further number if it were passed on; on failure the targets are
        // printed.
        EXPECT_EQ(targets.keys(), (QList<int>{0, 1, 2}))
            << QStringList(targets.values()).join(u' ').toStdString();
        for (int fd = 0; fd <= 2; ++fd) {
            const QString target = targets.value(fd);
            // Nothing at all, or a pipe of the engine's own that it reads: never what the engine
            // itself was given.
            EXPECT_TRUE(
                target == QLatin1String("/dev/null") ||
                (target.startsWith(QLatin1String("pipe:")) && !own.values().contains(target)))
                << fd << ": " << target.toStdString();
        }
    }
}

TEST_F(EngineActionsTest, AnItemThatCannotBeOpenedIsEvent44WithItsURL) {
    // The status 4 given here is the errorCode expected in the logged event below.
    standIns.record(tools, QStringLiteral("xdg-open"), "exit 4\n");
    auto* action = addAfterAction<engine::EngineOpenFileAction>("OpenFileAction");
    // The URL contains an encoded space and encoded accented letters. Both the tool and the log
    // must get it unchanged, neither decoded nor encoded a second time.
    const QString url = QStringLiteral("file:///nowhere/Report%20%C3%A9t%C3%A9.pdf");
    action->setUrl(url);
    // The record must be started before the action runs, or the event would have no log to go to.
    engine::RunLogWriting* record = startRunRecord(*script);

    action->actWithScript(*script);
    // The entry is ended before the log file is parsed, so that the file holds it complete.
    record->endLogEntry();

    EXPECT_EQ(standIns.recordedCalls(tools, QStringLiteral("xdg-open")),
              (QList<QStringList>{{url}}));
    const auto entries = test::parseRunLog(test::fileBytes(record->logFilePath().value()));
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    const test::LoggedEntry& entry = entries->front();
    EXPECT_EQ(entry.action, 5);
    EXPECT_FALSE(entry.item.has_value());
    ASSERT_EQ(entry.events.size(), 1u);
    EXPECT_EQ(entry.events[0].code, 44);
    EXPECT_EQ(entry.events[0].errorCode, 4);
    // The event itself only says where its details lie; the URL is in a separate details file and
    // is looked up from there.
    const test::PlistPtr details = test::detailsRecordAt(
        test::fileBytes(record->detailsFilePath().value()), entry.events[0].details);
    ASSERT_TRUE(details);
    EXPECT_EQ(test::stringOf(plist_dict_get_item(details.get(), "URLString")), url);
    EXPECT_EQ(record->numEventsWithSeverity(1), 1u);
}

TEST_F(EngineActionsTest, WhatIsOpenedRatherThanRun) {
    // A path, which hides the fixture's script within this test. The programs here all have the
    // execute bit, so permission alone does not decide: "Vorn Helper.app" and "applet" are opened
    // all the same.
    const QString script = writeProgram(QStringLiteral("backup.sh"), "exit 0\n");
    const QString app = writeProgram(QStringLiteral("Vorn Helper.app"), "exit 0\n");
    const QString applet = writeProgram(QStringLiteral("applet"), "exit 0\n");
    const QString document = dir.writeFile(QStringLiteral("notes.txt"), "notes");
    const QString folder = dir.makeFolder(QStringLiteral("Folder"));
    const struct {
        QString text;
        bool runs;
    } cases[] = {
        {QUrl::fromLocalFile(script).toString(), true},
        {script, true},
        {QUrl::fromLocalFile(app).toString(), false},
        {QUrl::fromLocalFile(applet).toString(), false},
        {QUrl::fromLocalFile(document).toString(), false},
        {QUrl::fromLocalFile(folder).toString(), false},
        {QStringLiteral("https://example.org/run.sh"), false},
    };
    for (const auto& c : cases) {
        // The text is turned into a URL first, which is why backup.sh runs both as a file URL and
        // as a bare path. An empty result means that the item is to be opened; the web address
        // ends in .sh but names no local file.
        const auto program = engine::EngineOpenFileAction::programToRunAndWait(
            engine::EngineOpenFileAction::urlFromText(c.text));
        EXPECT_EQ(program.has_value(), c.runs) << c.text.toStdString();
    }
}

TEST_F(EngineActionsTest, AnItemIsOpenedWithTheDefaultApplicationWithoutALogEntry) {
    standIns.record(tools, QStringLiteral("xdg-open"));
    auto* action = addAfterAction<engine::EngineOpenFileAction>("OpenFileAction");
    const QString document = dir.writeFile(QStringLiteral("notes.txt"), "notes");
    action->setUrl(QUrl::fromLocalFile(document).toString());
    engine::RunLogWriting* record = startRunRecord(*script);

    action->actWithScript(*script);

    EXPECT_EQ(standIns.recordedCalls(tools, QStringLiteral("xdg-open")),
              (QList<QStringList>{{QUrl::fromLocalFile(document).toString()}}));
    // The counterpart of the failing case: an opening that succeeds must not count as an event of
    // severity 1.
    EXPECT_EQ(record->numEventsWithSeverity(1), 0u);
}

TEST_F(EngineActionsTest, ASoundIsFoundInTheFreedesktopThemeFirstAndPlayed) {
    const QString sounds = paths::systemRoot() + QStringLiteral("/usr/share/sounds");
    QDir().mkpath(sounds + QStringLiteral("/freedesktop/stereo"));
    QDir().mkpath(sounds + QStringLiteral("/alsa"));
    // An ASSERT may only be used in a function returning void, as this lambda does. It leaves the
    // lambda alone and not the test.
    auto write = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // "complete" exists in both folders and the alsa file is written first, so the result has to
    // come from the order of the folders. "complete-copy.oga" checks that a name must match whole
    // and not just at its start.
    write(sounds + QStringLiteral("/alsa/complete.wav"));
    write(sounds + QStringLiteral("/alsa/Front_Center.wav"));
    write(sounds + QStringLiteral("/freedesktop/stereo/complete.oga"));
    write(sounds + QStringLiteral("/freedesktop/stereo/complete-copy.oga"));

    const QStringList folders = sounds::soundFolders(sounds::systemSoundsRoot());
    EXPECT_EQ(sounds::findSoundFile(QStringLiteral("complete"), folders),
              sounds + QStringLiteral("/freedesktop/stereo/complete.oga"));
    EXPECT_EQ(sounds::findSoundFile(QStringLiteral("Front_Center"), folders),
              sounds + QStringLiteral("/alsa/Front_Center.wav"));
    // Names are matched by case: "Front_Center" was found just above, but its lower-case form is
    // not.
    EXPECT_EQ(sounds::findSoundFile(QStringLiteral("front_center"), folders), std::nullopt);
    EXPECT_EQ(sounds::findSoundFile(QString(), folders), std::nullopt);

    // paplay fails (no sound server): aplay plays it.
    standIns.record(tools, QStringLiteral("paplay"), "exit 1\n");
    standIns.record(tools, QStringLiteral("aplay"));
    auto* action = addAfterAction<engine::EnginePlaySoundAction>("PlaySoundAction");
    action->setSoundName(QStringLiteral("complete"));
    action->actWithScript(*script);
    // Both players get the same single argument, the path found: paplay first, then aplay because
    // paplay reported a failure.
    const QList<QStringList> played{{sounds + QStringLiteral("/freedesktop/stereo/complete.oga")}};
    EXPECT_EQ(standIns.recordedCalls(tools, QStringLiteral("paplay")), played);
    EXPECT_EQ(standIns.recordedCalls(tools, QStringLiteral("aplay")), played);

    action->setSoundName(QStringLiteral("missing"));
    testing::internal::CaptureStderr();
    action->actWithScript(*script);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Couldn't find sound file for sound named: missing"));
    // Still the one call from before: for an unknown name the action only logs and starts no
    // player.
    EXPECT_EQ(standIns.recordedCalls(tools, QStringLiteral("paplay")).size(), 1);
}

TEST_F(EngineActionsTest, DesktopToolsRunOnlyAsTheStoresOwnerInTheOwnersSurroundings) {
    // Giving the store to another user and running tools as that user both need root.
    VORN_SKIP_UNLESS_ROOT();
    // The record lies in storage that later account lookups may overwrite, as the getpwuid calls
    // below can, so the needed values are copied out at once.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t nobodyUid = nobody->pw_uid;
    const gid_t nobodyGid = nobody->pw_gid;
    const QString nobodyHome = QString::fromLocal8Bit(nobody->pw_dir);
    // Goes in as the room in groups and comes back as the number of groups found. The call returns
    // a negative value if 32 are not enough, and the test stops there.
    int count = 32;
    std::vector<gid_t> groups(32);
    ASSERT_GE(::getgrouplist("nobody", nobodyGid, groups.data(), &count), 0);
    QStringList groupTexts;
    for (int i = 0; i < count; ++i)
        groupTexts << QString::number(groups[std::size_t(i)]);
    // Counts up from 4242 to the first uid that has no account on this machine.
    uid_t withoutAccount = 4242;
    while (::getpwuid(withoutAccount))
        ++withoutAccount;

    // Stand-ins that write down who they run as, in a folder every user may write to.
    ASSERT_EQ(::chmod(tools.path().toLocal8Bit().constData(), 0755), 0);
    const QString seen = tools.makeFolder(QStringLiteral("seen"));
    // The tools run as another user and must be able to create their files here. The sticky bit
    // keeps users from removing each other's files.
    ASSERT_EQ(::chmod(seen.toLocal8Bit().constData(), 01777), 0);
    for (const QString& tool : {QStringLiteral("xdg-open"), QStringLiteral("paplay")}) {
        const QString path = tools.writeFile(
            tool + QStringLiteral(".sh"),
            "#!/bin/sh\n{ id -u; id -g; id -G; printf '%s\\n' \"$HOME\" \"$USER\"; } > '" +
                seen.toLocal8Bit() + "/" + tool.toLocal8Bit() + "'\n");
        // The tool is executed by a user who does not own it, so the owner's execute bit would not
        // be enough.
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0755), 0);
        ToolRunner::setProgramPath(tool, path);
    }
    const QString sounds = paths::systemRoot() + QStringLiteral("/usr/share/sounds/freedesktop");
    ASSERT_TRUE(QDir().mkpath(sounds));
    // The file stays empty: it only has to be found, since the recorder in place of paplay never
    // reads it.
    QFile(sounds + QStringLiteral("/complete.oga")).open(QIODevice::WriteOnly);
    auto* open = addAfterAction<engine::EngineOpenFileAction>("OpenFileAction");
    open->setUrl(
        QUrl::fromLocalFile(dir.writeFile(QStringLiteral("notes.txt"), "notes")).toString());
    auto* sound = addAfterAction<engine::EnginePlaySoundAction>("PlaySoundAction", 1);
    sound->setSoundName(QStringLiteral("complete"));

    const struct {
        const char* owner;
        uid_t uid;
        gid_t gid;
        QByteArray seenAs; // empty: the tools must not run at all
    } owners[] = {
        {"nobody", nobodyUid, nobodyGid,
         QStringLiteral("%1\n%2\n%3\n%4\nnobody\n")
             .arg(nobodyUid)
             .arg(nobodyGid)
             .arg(groupTexts.join(u' '), nobodyHome)
             .toUtf8()},
        // Nobody to run them as: they are not run as this process (root) instead.
        {"a user without an account", withoutAccount, withoutAccount, {}},
    };
    for (const auto& owner : owners) {
        SCOPED_TRACE(owner.owner);
        // The owner of the store file decides whom the tools run as, so changing it is all that
        // sets the two cases apart.
        ASSERT_EQ(::chown(storePath.toLocal8Bit().constData(), owner.uid, owner.gid), 0);
        // Captured and dropped, to keep the messages of the second case out of the test output.
        testing::internal::CaptureStderr();
        script->doAfterActions();
        testing::internal::GetCapturedStderr();
        for (const QString& tool : {QStringLiteral("xdg-open"), QStringLiteral("paplay")}) {
            QFile record(seen + QLatin1Char('/') + tool);
            if (owner.seenAs.isEmpty()) {
                EXPECT_FALSE(record.exists()) << tool.toStdString();
                continue;
            }
            ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << tool.toStdString();
            EXPECT_EQ(record.readAll(), owner.seenAs) << tool.toStdString();
            // Removed so that the next case starts without it: a file left by "nobody" would look
            // as if a tool had run for the user without an account.
            record.remove();
        }
    }
}

TEST_F(EngineActionsTest, QuittingAnApplicationEndsOnlyTheStoreOwnersProcessesOfThatName) {
    // A program of a name nobody else uses, owned by the user who owns the store.
    const QString name = QStringLiteral("vornquitprobe");
    // The process gets its name from the file it was started from, so a copy of sleep under this
    // name gives the test a process it can safely end.
    const QString copy = dir.filePath(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);
    QProcess probe;
    probe.start(copy, {QStringLiteral("60")});
    ASSERT_TRUE(probe.waitForStarted());

    // Another user's processes of that name are never asked.
    EXPECT_EQ(engine::EngineQuitSomeAppAction::askProcessesToQuit(name, ::getuid() + 1), 0);
    // The uid asked for is one higher than the probe's own, so nothing matches: the count is 0 and
    // the probe lives on.
    EXPECT_EQ(probe.state(), QProcess::Running);

    auto* action = addAfterAction<engine::EngineQuitSomeAppAction>("QuitSomeAppAction");
    action->setAppName(name);
    action->actWithScript(*script);

    // The probe would sleep for 60 seconds by itself, so ending within 10 means that the action
    // reached it.
    EXPECT_TRUE(probe.waitForFinished(10'000));
    // sleep does not handle termination signals, and Qt reports a process ended by a signal as
    // CrashExit; a normal exit would mean it stopped for another reason.
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
}

} // namespace
