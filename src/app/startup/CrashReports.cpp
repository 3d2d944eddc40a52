/*
 * Writes a report when the process dies of a fatal signal, and offers such reports to the user
 * later. Installing the handler prepares the path and header in fixed buffers, from which the
 * signal handler writes using plain system calls. The file's suffix carries the state between
 * runs: a report ending in ".crash" is still to be offered, and renaming it marks it as done.
 */
#include "app/startup/CrashReports.h"

#include "app/base/Alerts.h"
#include "core/util/LocalizedString.h"
#include "core/util/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace vorn::app {

namespace {

const QString kReportSuffix = QStringLiteral(".crash");
const QString kOfferedSuffix = QStringLiteral(".offered");
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler needs is made beforehand: in a dying process it may only make system
// calls.
char gReportPath[4096];
char gHeader[512];

// write() may take fewer bytes than asked, so this loops over the rest. An error ends it quietly,
// since a dying process has nobody to tell.
void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= size_t(written);
    }
}

// Formats by hand because printf isn't async-signal-safe. Digits fill the buffer from its end: for
// 11, at goes from 16 to 14 and the last two bytes are written.
void writeNumber(int fd, int number) {
    char digits[16];
    int at = sizeof digits;
    unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value && at > 0);
    writeAll(fd, digits + at, sizeof digits - size_t(at));
}

void onFatalSignal(int signalNumber) {
    // Created only now, so a run that ends normally leaves no report. The folder must already
    // exist.
    const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, gHeader, std::strlen(gHeader));
        writeAll(fd, "Signal: ", 8);
        writeNumber(fd, signalNumber);
        writeAll(fd, "\nBacktrace:\n", 12);
        void* frames[64];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), fd);
        ::close(fd);
    }
    // Dies of the signal as it would have, so the exit status and any core dump stay true.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace

QString crashReportsFolder() {
    return paths::userSupportFolder() + QStringLiteral("/Crash Reports");
}

void installCrashHandler(const QString& folder) {
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray path =
        QFile::encodeName(folder +
                          QStringLiteral("/vorn-pro-%1-%2")
                              .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                              .arg(::getpid()) +
                          kReportSuffix);
    const QByteArray header =
        QStringLiteral("%1 %2\nStarted: %3\nProcess: %4\n")
            .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                 now.toString(Qt::ISODate))
            .arg(::getpid())
            .toUtf8();
    // A path or header that doesn't fit with its terminating zero leaves the handler uninstalled,
    // rather than cut short.
    if (size_t(path.size()) >= sizeof gReportPath || size_t(header.size()) >= sizeof gHeader)
        return;
    std::memcpy(gReportPath, path.constData(), size_t(path.size()) + 1);
    std::memcpy(gHeader, header.constData(), size_t(header.size()) + 1);
    // The first backtrace loads the unwinder, which a dying process could not do safely.
    void* frame[1];
    (void)::backtrace(frame, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a second fault of the same signal
    // inside the handler kills the process instead of recursing. SA_NODEFER leaves the signal
    // unblocked, so that raise() takes effect at once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signalNumber : kFatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void offerCrashReports(AlertPresenter& alerts, const QString& folder) {
    const QDir dir(folder);
    // The filter matches the end of the name, so reports already renamed to ".crash.offered" are
    // left out. Names begin with the start time, which puts the oldest run first.
    const QStringList reports =
        dir.entryList({QStringLiteral("*") + kReportSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : reports) {
        const QString path = dir.filePath(name);
        // Offered once: the report keeps a name that says so.
        const QString offered = path + kOfferedSuffix;
        // Renamed before the alert, so a report isn't offered again even if the application dies
        // while the alert is up. One that can't be renamed is skipped and stays for a later
        // launch.
        if (!QFile::rename(path, offered)) continue;
        const int answer = alerts.present(
            {localizedString("Vorn quit unexpectedly"),
             localizedObjectFormat("The last time Vorn ran, it quit unexpectedly. A report of "
                                   "what happened was kept at %@; you may include it when you "
                                   "ask for help.",
                                   {offered}),
             {localizedString("Show Report"), localizedString("Ignore")},
             QMessageBox::Information});
        // 0 is the first button, Show Report.
        if (answer == 0) QDesktopServices::openUrl(QUrl::fromLocalFile(offered));
    }
}

} // namespace vorn::app
