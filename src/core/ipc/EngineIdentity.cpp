/*
 * Decides whether a connection on the bus really is the engine that a service name claims. The pid
 * is parsed from the name, and the bus daemon is asked for the pid and uid behind the connection.
 * One function starts from a service name and yields its owner's unique name; the other starts
 * from a sender's unique name and looks for an engine name that it owns. Nothing is cached here,
 * so a repeated check asks the bus again.
 */
#include "core/ipc/EngineIdentity.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/IpcError.h"

#include <QDBusConnectionInterface>

#include <limits>

namespace vorn::ipc {

namespace {

const QString kLocNoOwner = QStringLiteral("F863D3BF-711E-4589-B123-D978C6750870");
const QString kLocNotEngineName = QStringLiteral("05904887-F8EC-4659-A3FB-0F9F939AD111");
const QString kLocUnknownOwner = QStringLiteral("1A9225C0-06A8-43B9-8DAC-812F0703543B");
const QString kLocWrongOwner = QStringLiteral("912E380C-60AC-4F35-B6F6-9DDF1AA07A59");

struct ConnectionIdentity {
    uid_t uid = 0;
    pid_t pid = 0;
};

std::optional<ConnectionIdentity> identityOf(QDBusConnectionInterface& bus,
                                             const QString& connection) {
    const QDBusReply<uint> uid = bus.serviceUid(connection);
    const QDBusReply<uint> pid = bus.servicePid(connection);
    // Both answers are needed: a missing uid must not be read as 0, which is root.
    if (!uid.isValid() || !pid.isValid()) return std::nullopt;
    return ConnectionIdentity{static_cast<uid_t>(uid.value()), static_cast<pid_t>(pid.value())};
}

// A suffix that may follow the pid: ".x" and 1 to 32 lower-case hexadecimal digits.
bool isEngineNameSuffix(QStringView suffix) {
    if (!suffix.startsWith(kEngineServiceNameSuffixMark)) return false;
    const QStringView digits = suffix.mid(kEngineServiceNameSuffixMark.size());
    if (digits.isEmpty() || digits.size() > 32) return false;
    for (const QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

} // namespace

// For "org.vorn.engine.pid4711.x00ff" the part after the prefix is "4711.x00ff". The dot is at
// index 4, ".x00ff" passes as a suffix, and the remaining "4711" gives pid 4711. Without a dot the
// whole rest must be the pid.
std::optional<pid_t> enginePidFromServiceName(const QString& serviceName) {
    if (!serviceName.startsWith(kEngineServiceNamePrefix)) return std::nullopt;
    QStringView digits = QStringView(serviceName).mid(kEngineServiceNamePrefix.size());
    if (const qsizetype dot = digits.indexOf(u'.'); dot >= 0) {
        if (!isEngineNameSuffix(digits.mid(dot))) return std::nullopt;
        digits = digits.left(dot);
    }
    // Refusing a leading zero gives each pid a single spelling and rules out 0. Ten digits are
    // enough for a 32-bit pid_t and keep toLongLong far from overflow.
    if (digits.isEmpty() || digits.size() > 10 || digits.startsWith(u'0')) return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong pid = digits.toLongLong(&ok);
    // Ten digits can still be too large: 2147483648 parses, but exceeds a 32-bit pid_t by one, and
    // the cast would change it.
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(pid);
}

Result<QString> verifiedEngineOwner(BusKind bus, const QString& serviceName, uid_t servedUser) {
    const std::optional<pid_t> pid = enginePidFromServiceName(serviceName);
    if (!pid)
        return Error::vorn(kUntrustedPeer, kLocNotEngineName,
                           QStringLiteral("\"%1\" is not an engine's name").arg(serviceName));
    const QDBusConnection connection = busConnection(bus);
    if (!connection.isConnected())
        return Error::vorn(kNoBus, kLocNoOwner,
                           QStringLiteral("The %1 can't be reached").arg(busLabel(bus)));
    QDBusConnectionInterface& interface = *connection.interface();
    const QDBusReply<QString> owner = interface.serviceOwner(serviceName);
    if (!owner.isValid() || owner.value().isEmpty())
        return Error::vorn(kPeerAbsent, kLocNoOwner,
                           QStringLiteral("No process serves \"%1\"").arg(serviceName));
    // Asked of the unique name, not the service name, so uid and pid belong to one connection even
    // if the service name changes hands meanwhile.
    const std::optional<ConnectionIdentity> identity = identityOf(interface, owner.value());
    if (!identity)
        return Error::vorn(kPeerAbsent, kLocUnknownOwner,
                           QStringLiteral("The owner of \"%1\" went away").arg(serviceName));
    // With servedUser 1000, a name carrying pid 4711 passes when its owner is process 4711 of user
    // 1000 or of root. Process 4712 fails whichever user runs it, root included.
    if (identity->pid != *pid || (identity->uid != 0 && identity->uid != servedUser))
        return Error::vorn(kUntrustedPeer, kLocWrongOwner,
                           QStringLiteral("\"%1\" is owned by process %2 of user %3, not by the "
                                          "engine it names")
                               .arg(serviceName)
                               .arg(identity->pid)
                               .arg(identity->uid));
    return owner.value();
}

bool isRootOrVerifiedEngine(BusKind bus, const QString& sender, uid_t servedUser) {
    const QDBusConnection connection = busConnection(bus);
    if (!connection.isConnected() || sender.isEmpty()) return false;
    QDBusConnectionInterface& interface = *connection.interface();
    const std::optional<ConnectionIdentity> identity = identityOf(interface, sender);
    if (!identity) return false;
    // Root needs no engine name here, unlike in verifiedEngineOwner, where its pid must match too.
    if (identity->uid == 0) return true;
    if (identity->uid != servedUser) return false;
    const QString plainName = engineServiceName(identity->pid);
    if (const QDBusReply<QString> owner = interface.serviceOwner(plainName);
        owner.isValid() && owner.value() == sender)
        return true;
    // An engine whose plain name was taken serves under a suffixed one, which only a search of
    // the bus's names finds.
    const QDBusReply<QStringList> names = interface.registeredServiceNames();
    // If the listing failed, the list is empty and the sender is turned down.
    for (const QString& name : names.value()) {
        // The mark in the prefix keeps pid 12 from matching "org.vorn.engine.pid123.x0a"; the
        // parse then rejects a malformed suffix.
        if (!name.startsWith(plainName + kEngineServiceNameSuffixMark) ||
            enginePidFromServiceName(name) != identity->pid)
            continue;
        if (const QDBusReply<QString> owner = interface.serviceOwner(name);
            owner.isValid() && owner.value() == sender)
            return true;
    }
    return false;
}

} // namespace vorn::ipc
