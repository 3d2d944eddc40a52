#pragma once

#include <QString>

#include <sys/types.h>

namespace vorn::test {

// The surroundings of every test process: a private session bus, a private bus standing in
// for the system bus, VORN_SYSTEM_ROOT and the XDG folders in a fresh temporary folder, and
// Qt's offscreen platform; as root, a mount namespace of its own (see Sweeper). Torn down when
// the process ends, and swept however it ends.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    void start();

    static QString systemRoot();
    static QString sessionBusAddress();
    static QString systemBusAddress();
    // The process of the bus standing in for the system bus: tests stop it to see that their
    // callers never wait on the bus itself.
    static pid_t systemBusPid();

private:
    struct Bus {
        QString address;
        qint64 pid = 0;
    };
    static Bus startBus(const QString& configName);
    static void stopBus(const Bus& bus);

    Bus session_;
    Bus system_;
    QString root_;
    bool started_ = false;
};

} // namespace vorn::test
