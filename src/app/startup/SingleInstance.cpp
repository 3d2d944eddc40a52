/*
 * The running application exports an object on the session bus, and a later start reaches it there
 * as a client. claim() exports the object, while handOver() calls openURL or activate on it,
 * depending on whether the arguments hold a link. Those two slots only emit signals, so a request
 * has an effect only once something is connected to them.
 */
#include "app/startup/SingleInstance.h"

#include "app/base/ApplicationIdentity.h"
#include "core/ipc/RemoteService.h"
#include "core/ipc/VendedService.h"

#include <QDir>

namespace vorn::app {

namespace {
// A running instance answers at once; one that doesn't within this is hung.
constexpr int kHandOverTimeoutMs = 5000;
} // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim() {
    // The constructor is private, which std::make_unique couldn't call.
    std::unique_ptr<SingleInstance> instance(new SingleInstance());
    auto vended = ipc::VendedService::vend(ipc::BusKind::Session, kApplicationServiceName,
                                           kApplicationObjectPath, instance.get(),
                                           QDBusConnection::ExportScriptableSlots);
    if (!vended) return vended.error();
    instance->service_ = std::move(vended).value();
    return instance;
}

// Defined here because the header only declares VendedService, and deleting service_ needs the
// whole type.
SingleInstance::~SingleInstance() = default;

std::optional<QUrl> SingleInstance::urlArgument(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-'))) continue;
        if (QDir::isAbsolutePath(argument)) return QUrl::fromLocalFile(argument);
        const QUrl url(argument, QUrl::StrictMode);
        // "notes.txt" has no scheme and is passed over; the length test keeps a drive letter, as
        // in "c:/x", from being taken for a scheme.
        if (url.isValid() && url.scheme().size() > 1) return url;
    }
    return std::nullopt;
}

Status SingleInstance::handOver(const QStringList& arguments) {
    const ipc::RemoteService first(
        ipc::ServiceAddress{ipc::BusKind::Session, kApplicationServiceName, kApplicationObjectPath,
                            kApplicationInterface},
        kHandOverTimeoutMs);
    const std::optional<QUrl> url = urlArgument(arguments);
    const auto answer = url ? first.call(QStringLiteral("openURL"), {url->toString()})
                            : first.call(QStringLiteral("activate"));
    if (!answer) return answer.error();
    return {};
}

void SingleInstance::activate() {
    emit activationRequested();
}

void SingleInstance::openURL(const QString& url) {
    emit urlReceived(QUrl(url));
}

} // namespace vorn::app
