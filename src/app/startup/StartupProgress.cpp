/*
 * Provides a progress dialog that ignores attempts to dismiss it, and a nested event loop that
 * turns while a worker thread runs.
 */
#include "app/startup/StartupProgress.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>

namespace vorn::app {

StartupProgressDialog::StartupProgressDialog(const QString& title) {
    setWindowTitle(title);
    setCancelButton(nullptr);
    setWindowModality(Qt::ApplicationModal);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setMinimumWidth(420);
    setRange(0, 0);
}

void StartupProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void runOffThread(const std::function<void()>& work) {
    QEventLoop loop;
    QThread* worker = QThread::create(work);
    // The loop belongs to the calling thread, so the quit is queued there and isn't lost when the
    // work ends before exec().
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
}

} // namespace vorn::app
