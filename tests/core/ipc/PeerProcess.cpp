/*
 * Runs the test peer program as a child process and waits for it without blocking the event loop.
 * The constructor starts it, and waitUntilReady() or waitForExit() then spins until the peer is
 * ready or has ended. Output is gathered only inside those two waits, so what the accessors return
 * is as old as the last of them.
 */
#include "PeerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <functional>

namespace vorn::test {

bool spinUntil(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before the clock, so one that already holds succeeds without an event
    // being handled.
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

PeerProcess::PeerProcess(const QStringList& arguments, const QStringList& runAs,
                         const QString& systemBus)
    : process_(std::make_unique<QProcess>()) {
    if (!systemBus.isEmpty()) {
        // A process environment replaces the inherited one entirely, so it starts as a copy with
        // one variable changed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
        process_->setProcessEnvironment(environment);
    }
    if (runAs.isEmpty())
        process_->start(QStringLiteral(VORN_IPC_TEST_PEER), arguments);
    else
        process_->start(QStringLiteral("setpriv"),
                        runAs + QStringList{QStringLiteral(VORN_IPC_TEST_PEER)} + arguments);
}

PeerProcess::~PeerProcess() {
    kill();
}

void PeerProcess::collect() {
    output_ += QString::fromLocal8Bit(process_->readAllStandardOutput());
    error_ += QString::fromLocal8Bit(process_->readAllStandardError());
}

bool PeerProcess::waitUntilReady() {
    // A peer that ends early also stops the wait; the second look at the output tells that failure
    // from success.
    return spinUntil([this] {
               collect();
               return output_.contains(QStringLiteral("ready\n")) ||
                      process_->state() == QProcess::NotRunning;
           }) &&
           output_.contains(QStringLiteral("ready\n"));
}

int PeerProcess::waitForExit() {
    if (!spinUntil([this] { return process_->state() == QProcess::NotRunning; })) return -1;
    collect();
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

void PeerProcess::kill() {
    // Makes a second call harmless, such as the destructor's after an explicit kill().
    if (process_->state() == QProcess::NotRunning) return;
    process_->kill();
    process_->waitForFinished(10000);
}

} // namespace vorn::test
