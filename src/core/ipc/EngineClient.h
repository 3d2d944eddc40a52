#pragma once

#include "core/ipc/RemoteService.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace vorn::ipc {

// What an engine asks of a client that registers with it: nothing. The engine knows its clients
// only by their connections to the bus and sends them no message; a class adopts this to say
// that it registers with engines (the application's run queue).
class EngineClientProtocol {
public:
    virtual ~EngineClientProtocol() = default;

protected:
    EngineClientProtocol() = default;
};

// The server of one engine process, called by its service name. Every call waits at most the
// timeout; an engine that went away answers errors with default values, so a dead engine reads
// as a failed run rather than a hang. preparePreview, run and cancel return as soon as the
// engine has taken them; the work goes on in the engine.
//
// On the system bus, where any user may own an engine's name, the client first checks that the
// name's owner is the process the name carries, running as root or as the served user (by
// default this process's user), and then calls that connection only; any other owner is refused
// (kUntrustedPeer) without being called.
class EngineClient {
public:
    // The engine that announced this name: on the session bus when it serves there, else on the
    // system bus (an engine started by the daemon).
    static EngineClient forService(const QString& serviceName,
                                   int timeoutMs = RemoteService::kDefaultTimeoutMs);

    EngineClient(BusKind bus, const QString& serviceName,
                 int timeoutMs = RemoteService::kDefaultTimeoutMs);
    EngineClient(BusKind bus, const QString& serviceName, uid_t servedUser,
                 int timeoutMs = RemoteService::kDefaultTimeoutMs);

    const QString& serviceName() const { return service_.address().service; }
    BusKind bus() const { return service_.address().bus; }
    bool isPresent() const { return service_.isPresent(); }

    Reply<QString> version() const;
    // The engine counts this process as its client until it deregisters or its connection
    // closes; an engine exits only when its run is complete and no client is left.
    Status registerClient() const;
    Status deregisterClient() const;
    // Refused (isEngineBusy) while a preview or run is under way, and for preparePreview while a
    // preview is ready for run or cancel.
    Status preparePreview() const;
    Status run() const;
    Status cancel() const;
    Reply<int> runStatus() const;
    Reply<int> currentItemAction() const;
    Reply<QString> currentItemPath() const;
    Reply<quint64> bytesComplete() const;
    Reply<quint64> bytesTotal() const;
    // The preview trees: the root item of a run script, the members' roots of a batch, as
    // handles of the items served on the same service (kPreviewItemsPath).
    Reply<quint64> previewRoot() const;
    Reply<QList<quint64>> previewRoots() const;
    Status setFilterWithString(const QString& filter, quint16 flags) const;

    // The asynchronous forms, for callers on a timer: each returns at once and its answer, as
    // above, comes on the event loop of context's thread (never once context is gone). On the
    // system bus a client's first call still waits for the bus to name the owner it checks.
    using Done = std::function<void(Status)>;
    template <typename T> using Answer = RemoteService::Answer<T>;
    void registerClient(QObject* context, Done done) const;
    void deregisterClient(QObject* context, Done done) const;
    void preparePreview(QObject* context, Done done) const;
    void run(QObject* context, Done done) const;
    void cancel(QObject* context, Done done) const;
    void runStatus(QObject* context, Answer<int> answer) const;
    void currentItemAction(QObject* context, Answer<int> answer) const;
    void currentItemPath(QObject* context, Answer<QString> answer) const;
    void bytesComplete(QObject* context, Answer<quint64> answer) const;
    void bytesTotal(QObject* context, Answer<quint64> answer) const;
    void setFilterWithString(const QString& filter, quint16 flags, QObject* context,
                             Done done) const;

private:
    Status callForStatus(const QString& method, const QVariantList& arguments = {}) const;
    template <typename T>
    Reply<T> callFor(const QString& method, const QVariantList& arguments = {}) const {
        const Result<const RemoteService*> target = verifiedTarget();
        if (!target) return target.error();
        return target.value()->template callFor<T>(method, arguments);
    }
    void callForStatusAsync(const QString& method, const QVariantList& arguments, QObject* context,
                            Done done) const;
    template <typename T>
    void callForAsync(const QString& method, QObject* context, Answer<T> answer) const {
        const Result<const RemoteService*> target = verifiedTarget();
        if (target) {
            target.value()->template callForAsync<T>(method, {}, context, std::move(answer));
            return;
        }
        answerLater(context, std::move(answer), target.error());
    }
    // An answer known at once still comes through the event loop, as every other does.
    template <typename F> static void answerLater(QObject* context, F answer, Error error) {
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer), error = std::move(error)] { answer(error); },
            Qt::QueuedConnection);
    }
    // The service to call: the name itself on the session bus, the checked owner's connection on
    // the system bus (checked once, on the first call that finds the name owned).
    Result<const RemoteService*> verifiedTarget() const;

    RemoteService service_;
    uid_t servedUser_;
    mutable std::optional<RemoteService> verifiedOwner_;
};

// The engine refused a preview or run because one is under way.
bool isEngineBusy(const Error& error);
// The engine raised an exception serving the call; the error's description is its reason.
bool isEngineException(const Error& error);

} // namespace vorn::ipc
