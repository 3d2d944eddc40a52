/*
 * Runs the built engine as a separate process and judges it by its exit code, its output and what
 * it leaves in the store or the auth file. The fixture gives each test a new store in a temporary
 * folder and an absent auth file; scripts are saved to that store before the engine is pointed at
 * it. Tests that need another user start the engine through setpriv and are skipped unless they
 * run as root. Bad arguments and failed starts are expected to end with 1, refused maintenance
 * options with 255.
 */
#include "core/auth/AuthFile.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include "FreshAuthFile.h"
#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// A store made the way the application makes one, with a few scripts in it.
class EngineProgramTest : public ::testing::Test {
protected:
    // The context stays open for the whole test, so scripts can still be added between two runs of
    // the engine, as StartUpFailuresExitWithOne does.
    void SetUp() override {
        storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWriteCreate)
                         .value();
        context = store::ObjectContext::create(store).value();
    }
    // Saves at once, because the engine is another process and sees only what has reached the
    // file. The UUID isn't set here, yet callers can read one from the script returned.
    store::ManagedObject* addScript(const QString& name) {
        store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
        script->setValue(u"name", name);
        script->setToOne(u"settings", context->insert(QStringLiteral("Settings")));
        EXPECT_TRUE(context->save().ok());
        return script;
    }
    ToolResult engine(const QStringList& arguments) {
        return test::runBuiltProgram(QStringLiteral("vorn-engine"), arguments);
    }

    // Members go in reverse order: the context first, then the folder holding its store, and the
    // auth file is cleared last.
    test::FreshAuthFile freshAuth;
    test::TempDir dir;
    QString storePath;
    std::unique_ptr<store::ObjectContext> context;
};

} // namespace

TEST_F(EngineProgramTest, WrongArgumentCountsPrintUsageAndFail) {
    const QString program = test::builtProgram(QStringLiteral("vorn-engine"));
    // None, one and four arguments are wrong; the program takes two, or three with -i. The usage
    // text goes to standard output and names the program by the path it was started with.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{storePath}, QStringList{storePath, "a", "-i", "x"}}) {
        const ToolResult result = engine(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(QString::fromLocal8Bit(result.standardOutput),
                  QStringLiteral("Usage: %1 <pathToStore> <script name/UUID> [-i]\n").arg(program));
    }
    // An unknown option does its nothing quietly.
    const ToolResult help = engine({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 1);
    EXPECT_TRUE(help.standardOutput.isEmpty());
}

TEST_F(EngineProgramTest, StartUpFailuresExitWithOne) {
    ToolResult missing =
        engine({dir.filePath(QStringLiteral("nowhere.vorndata")), QStringLiteral("x")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.standardError.contains("Store didn't exist: "));

    // One identifier has to match two scripts: the first by its UUID, the second by its name,
    // which is that same UUID. The engine must refuse and not pick one of them.
    store::ManagedObject* first = addScript(QStringLiteral("Photos"));
    addScript(first->value(u"uuid").toString()); // another script named by the first one's UUID
    ToolResult ambiguous = engine({storePath, first->value(u"uuid").toString()});
    EXPECT_EQ(ambiguous.exitCode, 1);
    EXPECT_TRUE(ambiguous.standardError.contains("Ambiguous script identifier given: " +
                                                 first->value(u"uuid").toString().toUtf8()));

    // The store holds two scripts by now, so this is a failed search and not an empty store.
    ToolResult none = engine({storePath, QStringLiteral("Music")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.standardError.contains("Couldn't find any scripts matching: Music"));
}

TEST_F(EngineProgramTest, WithoutAClientTheRunHappensAtOnceAndTheEngineExits) {
    addScript(QStringLiteral("Photos"));
    // No -i here, so the engine waits for no client.
    const ToolResult result = engine({storePath, QStringLiteral("Photos")});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();

    const auto reader = test::readStore(storePath);
    const auto records = reader->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first()->value(u"result").toInt(), 0);
    // A valid end time shows that the run closed its record and didn't just open it.
    EXPECT_TRUE(records.first()->value(u"endTime").toDateTime().isValid());
}

TEST_F(EngineProgramTest, MaintenanceOptionsNeedRoot) {
    VORN_SKIP_UNLESS_ROOT();
    // Gives the file some content first, so that the comparison after the refused calls has bytes
    // to compare.
    ASSERT_TRUE(auth::setUserHasAuth(QStringLiteral("someone"), true).ok());
    QFile authFile(auth::authFilePath());
    ASSERT_TRUE(authFile.open(QIODevice::ReadOnly));
    const QByteArray before = authFile.readAll();
    authFile.close();

    // The engine is no set-uid program here: run it as an ordinary user.
    const QString program = test::builtProgram(QStringLiteral("vorn-engine"));
    for (const QStringList& option :
         {QStringList{"--setUserHasAuth", "me", "1"}, QStringList{"--setAllUsersHaveAuth", "1"},
          QStringList{"--repair-suid"}}) {
        auto result = ToolRunner::run(
            QStringLiteral("setpriv"),
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + option);
        ASSERT_TRUE(result.ok());
        // 255 sets a refused maintenance option apart from the 1 of a failed start.
        EXPECT_EQ(result->exitCode, 255) << option.join(' ').toStdString();
    }
    ASSERT_TRUE(authFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(authFile.readAll(), before);

    // Root may; a missing flag fails without touching the file, 256 stores false.
    EXPECT_EQ(engine({QStringLiteral("--setUserHasAuth"), QStringLiteral("me")}).exitCode, 255);
    EXPECT_FALSE(auth::userHasAuth(QStringLiteral("me")));
    EXPECT_EQ(
        engine({QStringLiteral("--setUserHasAuth"), QStringLiteral("me"), QStringLiteral("1")})
            .exitCode,
        0);
    EXPECT_TRUE(auth::userHasAuth(QStringLiteral("me")));
    // 256 isn't zero, but its low eight bits are. The call succeeds and the right reads back as
    // not given.
    EXPECT_EQ(engine({QStringLiteral("--setAllUsersHaveAuth"), QStringLiteral("256")}).exitCode, 0);
    EXPECT_FALSE(auth::allUsersHaveAuth());
}

TEST_F(EngineProgramTest, AnEngineOutsideARootOwnedInstallPlaceIsNeverMadeSetuid) {
    VORN_SKIP_UNLESS_ROOT();
    const QString program = test::builtProgram(QStringLiteral("vorn-engine"));
    // The build tree belongs to whoever built it and lies in their folders.
    EXPECT_EQ(engine({QStringLiteral("--repair-suid")}).exitCode, 255);
    // The auth option still works from the build tree, so the refusal above is about the set-uid
    // bit alone.
    EXPECT_EQ(engine({QStringLiteral("--setAllUsersHaveAuth"), QStringLiteral("0")}).exitCode, 0);

    // Nothing the tests ran as root left a set-uid file in the build tree.
    QStringList setuid;
    QDirIterator files(qEnvironmentVariable("VORN_BUILD_DIR"), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        struct stat st {};
        const QString path = files.next();
        // lstat looks at a link itself and not at its target, so a link to a set-uid program
        // elsewhere doesn't count. A file that has vanished since it was listed is passed over.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_ISUID))
            setuid << path;
    }
    EXPECT_TRUE(setuid.isEmpty()) << setuid.join(u' ').toStdString();
}

TEST_F(EngineProgramTest, AStoreOfAnotherUserIsRefused) {
    VORN_SKIP_UNLESS_ROOT();
    addScript(QStringLiteral("Photos"));
    // The store belongs to root; nobody may not run it, even with the folder open to them.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString program = test::builtProgram(QStringLiteral("vorn-engine"));
    auto result = ToolRunner::run(
        QStringLiteral("setpriv"),
        {"--reuid=65534", "--regid=65534", "--clear-groups", program, storePath, "Photos"});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->exitCode, 1);
}

// The daemon runs the engine it installed from its own folder, where nothing of the install
// lies beside it: the engine still finds its data files (the notices' icon) where the build
// said it would install them. In the build tree it finds the tree's own.
TEST_F(EngineProgramTest, AnEngineStartedFromAnotherFolderFindsItsDataFilesWhereTheyWereInstalled) {
    addScript(QStringLiteral("Photos"));
    test::TempDir tools;
    const QString arguments = tools.filePath(QStringLiteral("notice-arguments"));
    // Stands in for notify-send and writes each argument on a line of its own. It appends, so
    // several notices of one run are kept side by side.
    tools.writeFile(QStringLiteral("notify-send"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" +
                                                       QFile::encodeName(arguments) +
                                                       "'\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(tools.filePath(QStringLiteral("notify-send")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ToolOptions options;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORN_TOOL_DIR"), tools.path());
    // A prefix inherited from the test's own environment must not reach the engine, or it could
    // decide where the data files are looked for.
    environment.remove(QStringLiteral("VORN_INSTALL_PREFIX"));
    options.environment = environment;

    test::TempDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("support/vorn-engine"));
    // QFile::copy makes no folders, so the target folder has to exist first. It does carry the
    // permissions over, which keeps the copy executable.
    ASSERT_TRUE(QDir().mkpath(elsewhere.filePath(QStringLiteral("support"))));
    ASSERT_TRUE(QFile::copy(test::builtProgram(QStringLiteral("vorn-engine")), copy));
    // The same script is run by the copy, which must name the icon under the configured prefix,
    // and by the program in the build tree, which must name the tree's icon.
    const struct {
        QString program;
        QString icon;
    } cases[] = {
        {copy, QStringLiteral(VORN_CONFIGURED_PREFIX "/share/vorn/VornPro.png")},
        {test::builtProgram(QStringLiteral("vorn-engine")),
         qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/share/vorn/VornPro.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        QFile::remove(arguments);
        const Result<ToolResult> ran =
            ToolRunner::run(c.program, {storePath, QStringLiteral("Photos")}, options);
        ASSERT_TRUE(ran.ok());
        EXPECT_EQ(ran->exitCode, 0) << ran->standardError.toStdString();
        // The engine doesn't wait for its notices: they may be shown after it has gone.
        QStringList words;
        const bool shown = QTest::qWaitFor(
            [&] {
                // Until the first notice is written there is no file; returning false just means
                // another try.
                QFile recorded(arguments);
                if (!recorded.open(QIODevice::ReadOnly)) return false;
                words = QString::fromUtf8(recorded.readAll()).split(u'\n');
                // Compares a whole line, so a longer path that merely begins with the icon's path
                // doesn't match.
                return words.contains(QStringLiteral("--icon=") + c.icon);
            },
            60'000);
        EXPECT_TRUE(shown) << words.join(u' ').toStdString();
    }
}
