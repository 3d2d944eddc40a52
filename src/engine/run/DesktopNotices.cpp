#include "engine/run/DesktopNotices.h"

#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"
#include "core/util/UniqueFd.h"
#include "engine/run/QuietSpawn.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

// The shower reads the notices as words ended by a zero byte, always this many per notice.
constexpr const char* kWordsPerNotice = "5";
constexpr const char* kNoticeTimeoutSeconds = "10";

// The process that shows this engine's notices with the tool, and the end of the socket it
// reads them from.
struct Shower {
    pid_t pid = -1;
    UniqueFd input;
    QString tool;
};

std::mutex gNoticeMutex;
Shower gShower;

// Starts the shower. A process under load can take milliseconds to get a started program
// through exec, which a run need not wait for; the notices posted meanwhile wait in the socket.
struct ShowerStarter {
    std::thread thread;
    ~ShowerStarter() { settle(); }
    void settle() {
        if (thread.joinable()) thread.join();
    }
};
ShowerStarter gStarter;

// A notice's words as the shower reads them; a zero byte inside a text would split a word.
QByteArray noticeWords(const QByteArrayList& words) {
    QByteArray notice;
    for (QByteArray word : words) {
        word.replace('\0', ' ');
        notice += word;
        notice += '\0';
    }
    return notice;
}

// Hands the notice to the shower; false when the shower is gone.
bool hand(const QByteArray& notice) {
    qsizetype sent = 0;
    while (sent < notice.size()) {
        const ssize_t n = ::send(gShower.input.get(), notice.constData() + sent,
                                 std::size_t(notice.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// xargs runs the tool once per notice, in the order posted, each time ended after
// kNoticeTimeoutSeconds if it hasn't ended by itself; it ends once the engine has closed its
// end of the socket and the last notice is shown.
bool startShower(const QString& tool) {
    const QString xargs = ToolRunner::programPath(QStringLiteral("xargs"));
    const QString timeout = ToolRunner::programPath(QStringLiteral("timeout"));
    if (xargs.isEmpty() || timeout.isEmpty()) return false;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    gShower.input = UniqueFd(ends[0]);
    gShower.tool = tool;
    auto output = std::make_shared<UniqueFd>(ends[1]);
    QByteArrayList words = {QFile::encodeName(xargs),
                            QByteArrayLiteral("--null"),
                            QByteArrayLiteral("--no-run-if-empty"),
                            QByteArrayLiteral("--max-args"),
                            kWordsPerNotice,
                            QFile::encodeName(timeout),
                            QByteArrayLiteral("--signal=KILL"),
                            kNoticeTimeoutSeconds,
                            QFile::encodeName(tool)};
    auto start = [words = std::move(words), output]() mutable {
        const pid_t pid = spawnQuietly(std::move(words), output->get());
        output->reset();
        if (pid > 0) gShower.pid = pid;
    };
    try {
        gStarter.thread = std::thread(start);
    } catch (const std::system_error&) {
        start();
    }
    return true;
}

// Lets the shower end once it has shown what it was handed, and waits until it has.
void endShower() {
    gStarter.settle();
    gShower.input.reset();
    if (gShower.pid <= 0) return;
    while (::waitpid(gShower.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    gShower.pid = -1;
}

} // namespace

void notifyWithTitle(const QString& title, const QString& description, bool sticky) {
    const QString program = ToolRunner::programPath(QStringLiteral("notify-send"));
    if (program.isEmpty()) return;
    // A sticky notice stays until the user dismisses it.
    const QByteArray notice = noticeWords(
        {QByteArrayLiteral("--app-name=Vorn"),
         QStringLiteral("--icon=%1/VornPro.png").arg(paths::resourcesFolder()).toLocal8Bit(),
         sticky ? QByteArrayLiteral("--urgency=critical") : QByteArrayLiteral("--urgency=normal"),
         title.toUtf8(), description.toUtf8()});

    std::lock_guard lock(gNoticeMutex);
    // A shower that has gone (a tool can't end it, but a signal can) is replaced, as is one
    // started for another tool.
    if (gShower.input.isValid() && gShower.tool == program && hand(notice)) return;
    if (gShower.input.isValid()) endShower();
    if (startShower(program)) (void)hand(notice);
}

void waitForNoticesStarted() {
    std::lock_guard lock(gNoticeMutex);
    gStarter.settle();
}

void waitForLastNotice() {
    std::lock_guard lock(gNoticeMutex);
    endShower();
}

} // namespace vorn::engine
