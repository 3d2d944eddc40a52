/*
 * Answers what can be settled from the arguments and environment alone, and turns a fatal toolkit
 * message during startup into a readable one. The guard swaps in a message handler that holds back
 * ordinary messages and ends the program on a fatal one. Handler and guard share file-level state,
 * because a Qt message handler is a plain function without a context argument, so just one guard
 * may stand at a time.
 */
#include "app/startup/CommandLine.h"

#include "app/base/ApplicationIdentity.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vorn::app {

namespace {

constexpr const char* kUsage =
    "Usage: vorn-pro [options] [link or path]\n"
    "Synchronizes and backs up folders.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Shows this help and ends.\n"
    "  -v, --version  Shows the version and ends.\n"
    "\n"
    "A link (\"vornpro:...\", \"file:...\") or an absolute path is opened in the running\n"
    "Vorn Pro, which is started first if need be.\n";

// A variable that is set but empty counts as unset.
bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

QtMessageHandler previousHandler = nullptr;
// What the toolkit said while the guard stood: told after the plain word if it fails, passed
// on as it would have been if it doesn't.
struct HeldMessage {
    QtMsgType type;
    QString message;
};
QList<HeldMessage> held;

void endOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        held.append({type, message});
        return;
    }
    std::fputs("Vorn Pro couldn't open its window on the display. It needs a graphical "
               "display: start it from a desktop session, or under a virtual display with "
               "\"xvfb-run -a vorn-pro\".\n\nWhat the toolkit said:\n",
               stderr);
    for (const HeldMessage& earlier : held)
        std::fprintf(stderr, "  %s\n", earlier.message.toLocal8Bit().constData());
    std::fprintf(stderr, "  %s\n", message.toLocal8Bit().constData());
    // Ends here because Qt aborts once a handler returns from a fatal message. No destructors or
    // exit handlers run, as the application is only half built.
    std::_Exit(1);
}

} // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    // Looks at each argument in turn, and the first match wins: "--version --help" prints the
    // version. This comes before the display check, so both options work without a display.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!std::strcmp(argument, "--help") || !std::strcmp(argument, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argument, "--version") || !std::strcmp(argument, "-v")) {
            std::printf("%s %s\n", qPrintable(kApplicationName), qPrintable(kApplicationVersion));
            return 0;
        }
    }
    // A platform named outright (offscreen, say) is the caller's choice.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        std::fputs("Vorn Pro needs a graphical display, and none was found (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set).\n"
                   "Start it from a desktop session, or under a virtual display with "
                   "\"xvfb-run -a vorn-pro\".\n",
                   stderr);
        return 1;
    }
    return std::nullopt;
}

DisplayFailureGuard::DisplayFailureGuard() {
    previousHandler = qInstallMessageHandler(endOnFatal);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    // The earlier handler must be back before the replay, or endOnFatal would put the messages
    // into the held list again.
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    const QList<HeldMessage> messages = std::exchange(held, {});
    for (const HeldMessage& message : messages)
        qt_message_output(message.type, QMessageLogContext(), message.message);
}

} // namespace vorn::app
