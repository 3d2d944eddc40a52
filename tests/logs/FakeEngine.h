#pragma once

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace vorn::test {

// A process that is, by its command line, an engine: what a record of a run in progress names
// as its engine while the test writes the run.
class FakeEngine {
public:
    FakeEngine() {
        process_.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"), QStringLiteral("exec -a vorn-engine sleep 600")});
        EXPECT_TRUE(process_.waitForStarted());
        // Until bash has exec'd, the command line is still bash's.
        while (!commandLine().startsWith("vorn-engine"))
            QThread::msleep(5);
    }
    ~FakeEngine() {
        process_.kill();
        process_.waitForFinished();
    }
    qint32 pid() const { return qint32(process_.processId()); }

private:
    QByteArray commandLine() const {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(process_.processId()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QProcess process_;
};

} // namespace vorn::test
