// A root engine runs a script as another user: the programs its before and after actions start,
// compiled or shell scripts of that user's, are that user whole, with nothing of root's.
#include "EngineRunFixture.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using test::kNobody;
using test::nativePath;

namespace {

// Returns a marker for a file that can't be opened, so that a program that never ran is told apart
// from one that wrote nothing.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The value of a line of a /proc status ("Uid:", "CapEff:"...), its fields one space apart.
QString statusField(const QByteArray& status, const char* key) {
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(key)) return QString::fromLatin1(line.mid(qstrlen(key))).simplified();
    return QStringLiteral("<none>");
}

// The descriptors a program had open ("N -> target" lines), leaving out the one a shell reads its
// own script through.
QMap<int, QString> openDescriptors(const QByteArray& listing, const QString& program) {
    // For "0 -> /dev/null" the last word before the arrow gives descriptor 0 and the rest is its
    // target. Lines without an arrow, such as the empty one after the final newline, are skipped.
    QMap<int, QString> open;
    for (const QByteArray& line : listing.split('\n')) {
        const qsizetype arrow = line.indexOf(" -> ");
        if (arrow < 0) continue;
        const QString target = QString::fromLocal8Bit(line.mid(arrow + 4));
        if (target == program) continue;
        open.insert(line.left(arrow).split(' ').last().toInt(), target);
    }
    return open;
}

class RunAsUserPrograms : public test::EngineRunFixture {};

} // namespace

// Sets up four programs, a compiled one and a shell script for before and for after the run, and
// gives the whole folder to nobody. After the run it reads what each program left beside itself:
// its status, descriptors, environment and working directory.
TEST_F(RunAsUserPrograms, BeforeAndAfterActionsRunAsTheUserWhollyWithNothingOfRoots) {
    VORN_SKIP_UNLESS_ROOT();
    const passwd* nobody = ::getpwuid(kNobody);
    ASSERT_NE(nobody, nullptr);
    const QString nobodyGid = QString::number(nobody->pw_gid);
    const QString home = QString::fromLocal8Bit(nobody->pw_dir);
    gid_t groups[64];
    int count = 64;
    // Fails with -1 if the user is in more than 64 groups; otherwise count becomes the number
    // found, the primary group included.
    ASSERT_GE(::getgrouplist(nobody->pw_name, nobody->pw_gid, groups, &count), 0);
    QStringList expectedGroups;
    for (int i = 0; i < count; ++i)
        expectedGroups << QString::number(groups[i]);
    // Both group lists are sorted as text before they are compared, so the order in which the
    // system gives them doesn't matter.
    expectedGroups.sort();

    const QString name = QStringLiteral("As nobody");
    store::ManagedObject* script =
        addBackup(name, folder(name + QStringLiteral("/source")),
                  folder(name + QStringLiteral("/destination")));
    setSetting(script, u"runAsUser", qint64(kNobody));
    // The user's own programs, in a folder of theirs: a compiled one and a shell script, each
    // before and after the run.
    const QString programs = folder(name + QStringLiteral("/programs"));
    // $0 is the script's own path, which puts the results beside it. $$ is the shell's process id,
    // so find and cat, though children, report on the shell and not on themselves.
    const QByteArray shellProbe = "#!/bin/sh\n"
                                  "find /proc/$$/fd/ -mindepth 1 -fprintf \"$0.fds\" "
                                  "'%f -> %l\\n'\n"
                                  "cat /proc/$$/status > \"$0.status\"\n"
                                  "pwd > \"$0.cwd\"\n"
                                  "env > \"$0.env\"\n";
    QStringList started;
    int order = 0;
    // The string serves twice, as part of the program's file name and as the name of the
    // relationship that the action is added to.
    for (const char* when : {"beforeActions", "afterActions"}) {
        for (const bool shell : {false, true}) {
            const QString program = programs + u'/' + QLatin1String(when) +
                                    (shell ? QStringLiteral(".sh") : QStringLiteral("-probe"));
            if (shell)
                data.writeFile(QDir(data.path()).relativeFilePath(program), shellProbe);
            else
                ASSERT_TRUE(QFile::copy(QStringLiteral(VORN_IDENTITY_PROBE), program));
            ASSERT_EQ(::chmod(nativePath(program).constData(), 0755), 0);
            store::ManagedObject* action = insert("OpenFileAction");
            action->setValue(u"url", program);
            action->setValue(u"order", order++);
            script->toOne(u"settings")->addToMany(QString::fromLatin1(when), action);
            started << program;
        }
    }
    save();
    // Runs after the programs are written and the store is saved, since files made later would
    // belong to root again. lchown changes a link itself and not its target. The iterator leaves
    // out the starting folder, which is therefore changed separately.
    QDirIterator it(data.filePath(name), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(nativePath(it.next()).constData(), kNobody, nobody->pw_gid), 0);
    ASSERT_EQ(::chown(nativePath(data.filePath(name)).constData(), kNobody, nobody->pw_gid), 0);
    // The user has to pass through this folder to reach the programs and their home for results.
    ASSERT_EQ(::chmod(nativePath(data.path()).constData(), 0755), 0);

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();

    // The four fields are the real, effective, saved and file system ids. A saved id of 0 would
    // let the program become root again, so comparing the effective one wouldn't do.
    const QString uid = QStringLiteral("%1 %1 %1 %1").arg(kNobody);
    const QString gid = QStringLiteral("%1 %1 %1 %1").arg(nobodyGid);
    const QString noCapability = QStringLiteral("0000000000000000");
    for (const QString& program : started) {
        SCOPED_TRACE(program.toStdString());
        const QByteArray status = fileBytes(program + QStringLiteral(".status"));
        ASSERT_NE(status, "<missing>") << "the program didn't run";
        EXPECT_EQ(statusField(status, "Uid:"), uid);
        EXPECT_EQ(statusField(status, "Gid:"), gid);
        QStringList seenGroups = statusField(status, "Groups:").split(u' ', Qt::SkipEmptyParts);
        seenGroups.sort();
        EXPECT_EQ(seenGroups, expectedGroups);
        for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:"})
            EXPECT_EQ(statusField(status, set), noCapability) << set;
        // The bounding set only limits what can be gained later and depends on the system, so it
        // has to be there but may have any value.
        EXPECT_NE(statusField(status, "CapBnd:"), QStringLiteral("<none>"));

        const QMap<int, QString> fds =
            openDescriptors(fileBytes(program + QStringLiteral(".fds")), program);
        // The map's keys come sorted, so this demands exactly the three standard descriptors; one
        // more, left open by the engine, would fail it.
        EXPECT_EQ(fds.keys(), (QList<int>{0, 1, 2}))
            << QStringList(fds.values()).join(u' ').toStdString();
        for (const QString& target : fds)
            EXPECT_EQ(target, QStringLiteral("/dev/null"));

        // A clean environment: the user's own name and home, nothing of the engine's.
        const QByteArray environment = fileBytes(program + QStringLiteral(".env"));
        // HOME must begin a line, either the first or one after a newline, so that a variable
        // whose name merely ends in HOME doesn't count.
        EXPECT_TRUE(environment.contains("\nHOME=" + home.toLocal8Bit() + "\n") ||
                    environment.startsWith("HOME=" + home.toLocal8Bit() + "\n"))
            << environment.toStdString();
        EXPECT_TRUE(environment.contains("USER=nobody\n")) << environment.toStdString();
        EXPECT_FALSE(environment.contains("VORN_")) << environment.toStdString();
        const QString cwd = QString::fromLocal8Bit(fileBytes(program + QStringLiteral(".cwd")))
                                .trimmed();
        // The home in the account's record may not exist on disk, and only then is the root folder
        // accepted.
        EXPECT_TRUE(cwd == home || (cwd == QStringLiteral("/") && !QFileInfo(home).isDir()))
            << cwd.toStdString();
    }
}
