// A stand-in for another process's service on the system bus: it owns the name given, answers
// every call to the object path given with the text "stand-in", and says "ready" on its output
// once it does. Tests stop it (SIGSTOP) to see that their callers don't wait on it.
// Usage: vorn_test_standin_service <bus name> <object path>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class AnsweringObject : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        connection.send(message.createReply(QStringLiteral("stand-in")));
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bus name> <object path>\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("stand-in"));
    AnsweringObject object;
    if (!bus.registerVirtualObject(QString::fromLocal8Bit(argv[2]), &object) ||
        !bus.registerService(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "can't serve %s: %s\n", argv[1],
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
