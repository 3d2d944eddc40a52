// Whose rights the engine of a registered store's script starts with, as the scheduler starts
// it: the user who registered the store, root only for root or a user who may run scripts as
// root, and never for a store file that is no longer theirs.
#include "SchedulerFixture.h"

#include "core/auth/AuthFile.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QFile>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace vorn;
using test::kNobody;
using test::nativePath;

namespace {

class EngineRightsTest : public test::SchedulerFixture {
protected:
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        SchedulerFixture::SetUp();
        // The stand-in engine notes its ids, the owner it was told and its home, in a file any
        // user may write.
        ids = dir.writeFile(QStringLiteral("ids"), {});
        ASSERT_EQ(::chmod(nativePath(ids).constData(), 0666), 0);
        writeEngine(enginePath, "echo \"$(id -u) $(id -g) $VORN_EXPECTED_STORE_OWNER $HOME\" >> '" +
                                    nativePath(ids) + "'\n");
        ASSERT_EQ(::chmod(nativePath(dir.path()).constData(), 0755), 0);
        store = makeStore(QStringLiteral("home"));
        script = addScript(store, QStringLiteral("Photos"), QDateTime::currentDateTime());
        ASSERT_EQ(::chown(nativePath(store).constData(), kNobody, kNobody), 0);
        runner = makeRunner();
        runner->setApplicationLocation(dir.path(), 0);
    }
    void TearDown() override {
        if (::geteuid() == 0) {
            EXPECT_TRUE(auth::setUserHasAuth(QStringLiteral("nobody"), false).ok());
            SchedulerFixture::TearDown();
        }
    }
    // What the engine noted, one line per start; emptied.
    QString takeIds() {
        QFile file(ids);
        const QString text =
            file.open(QIODevice::ReadWrite) ? QString::fromUtf8(file.readAll()) : QString();
        file.resize(0);
        return text.trimmed();
    }

    // Gives this thread (the one that starts engines here) one inheritable and ambient
    // capability, as a service manager may start the daemon with, or takes it back.
    static bool holdToPassOn(bool hold) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return false;
        data[0].inheritable = hold ? CAP_TO_MASK(CAP_NET_BIND_SERVICE) : 0;
        data[1].inheritable = 0;
        if (::syscall(SYS_capset, &header, data) != 0) return false;
        return !hold ||
               ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_BIND_SERVICE, 0, 0) == 0;
    }

    QString ids;
    QString store;
    QString script;
    std::unique_ptr<daemon::ScheduleRunner> runner;
};

} // namespace

TEST_F(EngineRightsTest, AUsersEngineHasTheirRightsAndRootOnlyWhenTheyMayRunScriptsAsRoot) {
    runner->runScript(script, store, kNobody);
    EXPECT_EQ(takeIds(), QStringLiteral("65534 65534 65534 /nonexistent"));

    ASSERT_TRUE(auth::setUserHasAuth(QStringLiteral("nobody"), true).ok());
    runner->runScript(script, store, kNobody);
    EXPECT_TRUE(takeIds().startsWith(QStringLiteral("0 0 65534 "))) << "told the owner to expect";

    // Root's own store runs as root.
    ASSERT_EQ(::chown(nativePath(store).constData(), 0, 0), 0);
    runner->runScript(script, store, 0);
    EXPECT_TRUE(takeIds().startsWith(QStringLiteral("0 0 0 ")));
}

TEST_F(EngineRightsTest, AStoreThatIsNoLongerTheRegisteringUsersFileStartsNothing) {
    const QString real = store + QStringLiteral(".real");
    const QString rootsStore = makeStore(QStringLiteral("root"));
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"a link to root's store",
         [&] {
             ::rename(nativePath(store).constData(), nativePath(real).constData());
             ::symlink(nativePath(rootsStore).constData(), nativePath(store).constData());
         },
         [&] { ::rename(nativePath(real).constData(), nativePath(store).constData()); }},
        {"a file of root's", [&] { ::chown(nativePath(store).constData(), 0, 0); },
         [&] { ::chown(nativePath(store).constData(), kNobody, kNobody); }},
        {"a FIFO",
         [&] {
             ::rename(nativePath(store).constData(), nativePath(real).constData());
             ::mkfifo(nativePath(store).constData(), 0666);
             ::chown(nativePath(store).constData(), kNobody, kNobody);
         },
         [&] {
             ::unlink(nativePath(store).constData());
             ::rename(nativePath(real).constData(), nativePath(store).constData());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        runner->runScript(script, store, kNobody);
        EXPECT_EQ(takeIds(), QString());
        c.undo();
    }
    runner->runScript(script, store, kNobody);
    EXPECT_EQ(takeIds(), QStringLiteral("65534 65534 65534 /nonexistent"));
}

TEST_F(EngineRightsTest, AUsersEngineKeepsNoCapabilityTheDaemonCouldHandOn) {
    writeEngine(enginePath,
                "grep -E '^Cap(Inh|Prm|Eff|Amb)' /proc/self/status | tr -s '\\t\\n' '  ' >> '" +
                    nativePath(ids) + "'\n");
    ASSERT_TRUE(holdToPassOn(true));
    runner->runScript(script, store, kNobody);
    ASSERT_TRUE(holdToPassOn(false));
    EXPECT_EQ(takeIds(), QStringLiteral("CapInh: 0000000000000000 CapPrm: 0000000000000000 "
                                        "CapEff: 0000000000000000 CapAmb: 0000000000000000"));
}
