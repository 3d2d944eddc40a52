/*
 * Hooks std::terminate and Qt's message output, so that an uncaught allocation or thread-start
 * failure, or QThread's own report of one, leads to endForLackOfMemory. Everything else passes to
 * the handlers found at installation.
 */
#include "engine/base/OutOfMemory.h"

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <new>
#include <system_error>

#include <unistd.h>

namespace vorn::engine {

namespace {

constexpr char kMessage[] = "vorn-engine: Out of memory\n";

std::terminate_handler gPreviousTerminate = nullptr;
QtMessageHandler gPreviousMessageHandler = nullptr;

void onTerminate() {
    // Rethrowing is the way to learn the exception's type; terminate can also be called with none
    // in flight.
    if (const std::exception_ptr uncaught = std::current_exception()) {
        try {
            std::rethrow_exception(uncaught);
        } catch (const std::exception& exception) {
            if (isLackOfMemory(exception)) endForLackOfMemory();
        } catch (...) {
        }
    }
    if (gPreviousTerminate) gPreviousTerminate();
    // A terminate handler must not return, so abort backs up an earlier handler that does or is
    // absent.
    std::abort();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // What QThread says when it can't start a thread; Qt goes on waiting for some of its own.
    if (message.startsWith(QLatin1String("QThread::start: Thread creation error")))
        endForLackOfMemory();
    if (gPreviousMessageHandler) gPreviousMessageHandler(type, context, message);
}

} // namespace

void installOutOfMemoryEnd() {
    gPreviousTerminate = std::set_terminate(onTerminate);
    gPreviousMessageHandler = qInstallMessageHandler(onQtMessage);
}

bool isLackOfMemory(const std::exception& exception) {
    if (dynamic_cast<const std::bad_alloc*>(&exception)) return true;
    const auto* system = dynamic_cast<const std::system_error*>(&exception);
    // std::thread reports EAGAIN this way when the system refuses another thread.
    return system && (system->code() == std::errc::not_enough_memory ||
                      system->code() == std::errc::resource_unavailable_try_again);
}

void endForLackOfMemory() {
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    // Skips destructors and atexit handlers, which might allocate or wait for other threads.
    std::_Exit(1);
}

} // namespace vorn::engine
