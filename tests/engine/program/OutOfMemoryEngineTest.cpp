/*
 * Checks that running out of memory ends the engine with exit code 1 and a message, not with a
 * hang or a signal. One test starts the real program under a small address space limit; the other
 * forks the test process, installs the handler there and lets a thread throw. Both read the output
 * and then judge how the process ended.
 */
#include "engine/base/OutOfMemory.h"

#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;

namespace {
constexpr int kWaitMs = 60'000;
constexpr rlim_t kSmallAddressSpace = 64 * 1024 * 1024;
} // namespace

TEST(OutOfMemoryEngine, AnEngineWithoutMemoryEndsWithAnErrorInsteadOfWaiting) {
    test::TempDir dir;
    const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    test::makeStoreWithRunScript(storePath, QStringLiteral("Photos"));

    QProcess engine;
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.setChildProcessModifier([] {
        // Set in the child before the engine's program is loaded; the limit stays in force across
        // exec. Code 126 keeps a failed setrlimit apart from the expected 1.
        const rlimit limit{kSmallAddressSpace, kSmallAddressSpace};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    });
    engine.start(test::builtProgram(QStringLiteral("vorn-engine")),
                 {storePath, QStringLiteral("Photos")});
    ASSERT_TRUE(engine.waitForStarted(kWaitMs));
    const bool ended = engine.waitForFinished(kWaitMs);
    // Killed first, so that readAll has the output for the failure message.
    if (!ended) {
        engine.kill();
        engine.waitForFinished(kWaitMs);
    }
    const QByteArray said = engine.readAll();
    ASSERT_TRUE(ended) << "the engine still ran after a minute: " << said.toStdString();
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(engine.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("Out of memory")) << said.toStdString();
}

TEST(OutOfMemoryEngine, AFailedAllocationThatNoOneCatchesOnAnyThreadEndsTheProcess) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(output[1], STDERR_FILENO);
        engine::installOutOfMemoryEnd();
        // An exception that leaves a thread's function calls std::terminate, so join() never
        // returns if the handler works; the exit with 0 after it would fail the test.
        std::thread([] { throw std::bad_alloc(); }).join();
        ::_exit(0);
    }
    ::close(output[1]);
    QByteArray said;
    char buffer[256];
    // Reading ends once no write end is open: the parent's was closed above, the child's goes when
    // it exits.
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, got);
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, "vorn-engine: Out of memory\n");
}
