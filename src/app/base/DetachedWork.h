#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>

namespace vorn::app {

// Runs work that looks at the disk on a thread of its own and hands its result to done on the
// main thread, unless context is gone by then: a volume that stopped answering holds the
// work's thread, never the window. The thread is never waited for (a pool's thread that hangs
// would be lost to the pool, and a pool waits for its threads when it goes).
template <typename T>
void runDetached(QObject* context, std::function<T()> work, std::function<void(T)> done) {
    std::thread([target = QPointer<QObject>(context), work = std::move(work),
                 done = std::move(done)]() mutable {
        T result = work();
        // The context is looked at only on its own thread, where it could go.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, done = std::move(done), result = std::move(result)]() mutable {
                if (target) done(std::move(result));
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace vorn::app
