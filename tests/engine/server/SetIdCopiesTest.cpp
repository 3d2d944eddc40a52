// Backups of set-user-ID and set-group-ID programs by the real engine: no copy keeps a set-id bit
// under another owner or group than its source's, and each copy made without them says so once.
#include "EngineRunFixture.h"

#include "core/codes/EventCodes.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using test::kNobody;
using test::nativePath;

namespace {

// Another user again, whose programs nobody's run copies: the kernel keeps any id.
constexpr uid_t kOtherUser = 4242;

// A program in the source, its owner and mode, and what its copy must be.
struct Program {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    mode_t copyMode;
    bool warned;      // the copy's entry carries one "Couldn't copy attributes"
    bool replacing = false; // the destination holds an older copy already
};

class SetIdCopies : public test::EngineRunFixture {
protected:
    // A backup of the programs in root's folder <name>/source onto <name>/destination, which
    // is the given user's with what it holds.
    void backUp(const QString& name, const std::vector<Program>& programs, uid_t folderOwner,
                mode_t sourceFolderMode) {
        const QString source = folder(name + QStringLiteral("/source"));
        const QString destination = folder(name + QStringLiteral("/destination"));
        script = addBackup(name, source, destination);
        for (const Program& program : programs) {
            if (program.replacing) write(destination + u'/' + QLatin1String(program.name), 5);
            const QString path = write(source + u'/' + QLatin1String(program.name), 3);
            ASSERT_EQ(::chown(nativePath(path).constData(), program.uid, program.gid), 0);
            ASSERT_EQ(::chmod(nativePath(path).constData(), program.mode), 0);
        }
        for (const QString& path : {data.filePath(name), destination})
            ASSERT_EQ(::chown(nativePath(path).constData(), folderOwner, folderOwner), 0);
        QDirIterator it(destination, QDir::Files);
        while (it.hasNext())
            ASSERT_EQ(::chown(nativePath(it.next()).constData(), folderOwner, folderOwner), 0);
        ASSERT_EQ(::chmod(nativePath(source).constData(), sourceFolderMode), 0);
        ASSERT_EQ(::chmod(nativePath(data.path()).constData(), 0755), 0);
    }

    // A small program written `hoursAgo` hours back.
    QString write(const QString& path, int hoursAgo) {
        const QString file = data.writeFile(QDir(data.path()).relativeFilePath(path),
                                            "#!/bin/sh\necho ran\n");
        const timespec when{::time(nullptr) - hoursAgo * 3600, 0};
        const timespec times[2] = {when, when};
        EXPECT_EQ(::utimensat(AT_FDCWD, nativePath(file).constData(), times, 0), 0);
        return file;
    }

    void expectCopies(const QString& name, const std::vector<Program>& programs) {
        QMap<QString, QList<int>> events;
        for (const test::LoggedEntry& entry : lastEntries())
            if (entry.item)
                for (const test::LoggedEvent& event : entry.events)
                    events[*entry.item] << event.code;
        for (const Program& program : programs) {
            SCOPED_TRACE(program.name);
            struct stat copy {};
            ASSERT_EQ(::lstat(nativePath(data.filePath(name + QStringLiteral("/destination/") +
                                                       QLatin1String(program.name)))
                                  .constData(),
                              &copy),
                      0);
            EXPECT_EQ(copy.st_mode & 07777, program.copyMode);
            EXPECT_EQ(events.value(QLatin1String(program.name)),
                      program.warned ? QList<int>{event::kCouldntCopyAttributes} : QList<int>{});
        }
    }

    store::ManagedObject* script = nullptr;
};

} // namespace

TEST_F(SetIdCopies, RootIgnoringOwnersKeepsTheBitsOnlyOfItsOwnPrograms) {
    VORN_SKIP_UNLESS_ROOT();
    const gid_t nobodyGroup = ::getpwuid(kNobody) ? ::getpwuid(kNobody)->pw_gid : kNobody;
    const std::vector<Program> programs = {
        {"users-program", kNobody, nobodyGroup, 04755, 0755, true},
        {"users-older-program", kNobody, nobodyGroup, 04755, 0755, true, true},
        {"group-program", 0, nobodyGroup, 02755, 0755, true},
        {"roots-program", 0, 0, 06755, 06755, false},
        {"plain-program", kNobody, nobodyGroup, 0755, 0755, false},
    };
    const QString name = QStringLiteral("Ignoring owners");
    backUp(name, programs, 0, 0755);
    setSetting(script, u"ignoreOwners", true);

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();
    expectCopies(name, programs);
}

// The daemon's run of a script as a user, and a root script run as one, copy as that user: a
// copy of someone else's program in a folder everyone shares is theirs, and runs as them.
TEST_F(SetIdCopies, AUsersRunKeepsTheBitsOnlyOfTheirOwnPrograms) {
    VORN_SKIP_UNLESS_ROOT();
    const gid_t nobodyGroup = ::getpwuid(kNobody) ? ::getpwuid(kNobody)->pw_gid : kNobody;
    const std::vector<Program> programs = {
        {"others-program", kOtherUser, kOtherUser, 04755, 0755, true},
        {"others-group-program", kOtherUser, kOtherUser, 02755, 0755, true},
        {"others-older-program", kOtherUser, kOtherUser, 06755, 0755, true, true},
        {"own-program", kNobody, nobodyGroup, 04755, 04755, false},
        {"own-group-program", kNobody, nobodyGroup, 02755, 02755, false},
    };
    const QString name = QStringLiteral("Shared");
    backUp(name, programs, kNobody, 01777);
    setSetting(script, u"runAsUser", qint64(kNobody));

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();
    expectCopies(name, programs);
}
