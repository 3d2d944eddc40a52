// A second process for the D-Bus tests: serves, calls, owns names and posts notifications on
// the test's private buses, which it inherits through the environment.
#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/Notifications.h"
#include "core/ipc/RemoteService.h"
#include "core/ipc/VendedService.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>

#include <cstdio>
#include <unistd.h>

using namespace vorn::ipc;

namespace {

class TestPeer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.Test")
public slots:
    QString Echo(const QString& text) { return text; }
    int Answer() { return 42; }
    QStringList Names() { return {QStringLiteral("a"), QStringLiteral("b")}; }
    QVariantMap Info() { return {{QStringLiteral("k"), QStringLiteral("v")}}; }
    void Fail() {
        sendErrorReply(QStringLiteral("org.vorn.Test.Failure"), QStringLiteral("it failed"));
    }
    void Never() { setDelayedReply(true); }
    void Die() { ::_exit(0); }
    Q_NOREPLY void Note(const QString& text) { notes_ << text; }
    QStringList Notes() { return notes_; }

private:
    QStringList notes_;
};

class FakeVorndStatus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndStatusProtocol")
public slots:
    QString versionString() { return QStringLiteral("6.5.6"); }
};

BusKind busArg(const QString& text) {
    return text == QLatin1String("system") ? BusKind::System : BusKind::Session;
}

int ready() {
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int usage() {
    std::fprintf(
        stderr,
        "usage: serve|fake-vornd-status|try-own|own-and-stay|claim-script|start-run|call|"
        "call-and-stay|post|"
        "post-as-engine|post-as-suffixed-engine ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString mode = args.at(0);

    // "serve <bus> <name>"; the name "own-engine-name" stands for this process's engine name,
    // "own-suffixed-engine-name" for a suffixed one; the name is printed before "ready".
    if (mode == QLatin1String("serve") && args.size() == 3) {
        auto* peer = new TestPeer;
        const QString name = args.at(2) == QLatin1String("own-engine-name")
                                 ? engineServiceName(::getpid())
                             : args.at(2) == QLatin1String("own-suffixed-engine-name")
                                 ? uniqueEngineServiceName(::getpid())
                                 : args.at(2);
        auto vended =
            VendedService::vend(busArg(args.at(1)), name, QStringLiteral("/org/vorn/Test"), peer,
                                QDBusConnection::ExportAllSlots);
        if (!vended) return std::fprintf(stderr, "%s\n", qPrintable(vended.error().toString())), 1;
        std::printf("%s\n", qPrintable(name));
        return ready();
    }
    if (mode == QLatin1String("fake-vornd-status")) {
        auto* status = new FakeVorndStatus;
        auto vended = VendedService::vend(BusKind::System, kVorndStatusService, kVorndStatusPath,
                                          status, QDBusConnection::ExportAllSlots);
        if (!vended) return std::fprintf(stderr, "%s\n", qPrintable(vended.error().toString())), 1;
        return ready();
    }
    if (mode == QLatin1String("try-own") && args.size() == 3)
        return busConnection(busArg(args.at(1))).registerService(args.at(2)) ? 0 : 1;
    // "own-and-stay <bus> <name>...": holds the names until it is killed, as a squatter does.
    if (mode == QLatin1String("own-and-stay") && args.size() >= 3) {
        for (const QString& name : args.mid(2))
            if (!busConnection(busArg(args.at(1))).registerService(name))
                return std::fprintf(stderr, "couldn't own %s\n", qPrintable(name)), 1;
        return ready();
    }
    // "claim-script <uuid>": tells the daemon's monitor that this process runs the script, as
    // an engine does, prints "accepted" or the refusal, and stays until it is killed.
    if (mode == QLatin1String("claim-script") && args.size() == 2) {
        const RemoteService monitor(ServiceAddress{BusKind::System, kVorndMonitorService,
                                                   kVorndMonitorPath, kVorndMonitorInterface});
        const auto reply = monitor.call(kEnginePidRunningScriptMethod,
                                        {static_cast<int>(::getpid()), args.at(1)});
        std::printf("%s\n", reply ? "accepted" : qPrintable(reply.error().toString()));
        return ready();
    }
    // "start-run <root uuid> <script store> <root path>": asks the daemon's monitor for the
    // root's store of a run, as an engine does, prints the store's UUID (or the refusal), and
    // stays until it is killed: its end is the end of the run.
    if (mode == QLatin1String("start-run") && args.size() == 4) {
        const RemoteService monitor(ServiceAddress{BusKind::System, kVorndMonitorService,
                                                   kVorndMonitorPath, kVorndMonitorInterface});
        const auto reply = monitor.call(kStartNewRunWithRootMethod,
                                        {args.at(1), static_cast<int>(::getpid()), args.at(2),
                                         args.at(3)});
        std::printf("%s\n", reply ? qPrintable(reply.value().value(0).toString())
                                  : qPrintable(reply.error().toString()));
        return ready();
    }
    if (mode == QLatin1String("call") && args.size() >= 6) {
        const RemoteService service(
            ServiceAddress{busArg(args.at(1)), args.at(2), args.at(3), args.at(4)});
        QVariantList callArgs;
        for (const QString& extra : args.mid(6))
            callArgs << extra;
        const auto reply = service.call(args.at(5), callArgs);
        if (!reply) return std::fprintf(stderr, "%s\n", qPrintable(reply.error().toString())), 1;
        std::printf("%s\n", qPrintable(reply.value().value(0).toString()));
        return 0;
    }
    // A client that stays connected after its calls (methods without arguments, in order)
    // until it is killed.
    if (mode == QLatin1String("call-and-stay") && args.size() >= 6) {
        const RemoteService service(
            ServiceAddress{busArg(args.at(1)), args.at(2), args.at(3), args.at(4)});
        for (const QString& method : args.mid(5))
            if (const auto reply = service.call(method); !reply)
                return std::fprintf(stderr, "%s\n", qPrintable(reply.error().toString())), 1;
        return ready();
    }
    // "post-as-engine ...": posts as "post" does while owning this process's engine name on the
    // system bus, as an engine does, and stays until it is killed; "post-as-suffixed-engine"
    // owns a suffixed engine name instead, as an engine whose name was taken does.
    const bool asSuffixedEngine = mode == QLatin1String("post-as-suffixed-engine");
    const bool asEngine = mode == QLatin1String("post-as-engine") || asSuffixedEngine;
    const QString engineName = asSuffixedEngine ? uniqueEngineServiceName(::getpid())
                                                : engineServiceName(::getpid());
    if (asEngine && !busConnection(BusKind::System).registerService(engineName))
        return std::fprintf(stderr, "couldn't own the engine name\n"), 1;
    if ((mode == QLatin1String("post") || asEngine) && args.size() == 5) {
        const Notification notification{args.at(1), args.at(2), {{kRunUUIDKey, args.at(3)}}};
        const bool all = args.at(4) == QLatin1String("all");
        const auto posted =
            postNotification(notification, all ? Reach::AllSessions : Reach::ThisSession);
        flushBus(BusKind::Session);
        flushBus(BusKind::System);
        if (!posted) return std::fprintf(stderr, "%s\n", qPrintable(posted.error().toString())), 1;
        return asEngine ? ready() : 0;
    }
    return usage();
}

#include "IpcTestPeer.moc"
