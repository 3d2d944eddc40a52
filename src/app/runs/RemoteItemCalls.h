#pragma once

#include "core/ipc/Bus.h"
#include "core/ipc/PeerWatcher.h"
#include "core/ipc/RemoteService.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vorn::app {

// Every call to the preview items of one engine goes through here, so that an engine that is
// slow, stopped or gone can't hold or break the window that shows its items.
//
// A call never waits: it answers later, on the event loop, through its callback, and waits at
// most a second for the engine. A failed call is logged ("Exception thrown: ...") and answers
// nothing (an empty value). A call the engine leaves unanswered is no news: the engine is then
// "not answering", later calls answer nothing at once without going to the bus, and one probe
// at a time asks it again until it answers, when calls go through again. Only the engine's
// name losing its owner, or the bus saying nobody owns it, makes the engine gone for good.
class RemoteItemCalls : public QObject {
    Q_OBJECT
public:
    enum class EngineState { Answering, NotAnswering, Gone };
    Q_ENUM(EngineState)

    static constexpr int kCallTimeoutMs = 1000;

    // The engine's service on a bus (its checked owner's connection, where one was checked).
    RemoteItemCalls(ipc::BusKind bus, const QString& serviceName, QObject* parent = nullptr);

    EngineState engineState() const { return state_; }
    // The calls sent to the engine so far, probes included; calls answered at once because the
    // engine isn't answering never reach the bus and aren't counted.
    quint64 callsSent() const { return callsSent_; }
    const QString& serviceName() const { return service_.address().service; }

    using Answer = std::function<void(std::optional<QVariantList>)>;
    // Calls a method of the preview items; the answer comes on the event loop of context's
    // thread (never once context is gone): the reply's values, or nothing.
    void call(const QString& method, const QVariantList& arguments, QObject* context,
              Answer answer);

    // The same for one value: the reply's first value as a T, or a default T.
    template <typename T>
    void callFor(const QString& method, const QVariantList& arguments, QObject* context,
                 std::function<void(T)> answer) {
        call(method, arguments, context,
             [answer = std::move(answer)](std::optional<QVariantList> values) {
                 std::optional<T> value;
                 if (values && !values->isEmpty())
                     value = ipc::RemoteService::fromDBusValue<T>(values->constFirst());
                 answer(value.value_or(T()));
             });
    }

signals:
    void engineStateChanged(vorn::app::RemoteItemCalls::EngineState state);

private:
    void setState(EngineState state);
    void sendProbe();
    // Reads what a call (or a probe) met; false when it got no answer from the engine.
    bool takeNews(const ipc::Reply<QVariantList>& reply);

    ipc::RemoteService service_;
    ipc::PeerWatcher watcher_;
    EngineState state_ = EngineState::Answering;
    bool probing_ = false;
    quint64 callsSent_ = 0;
};

// One remote preview item: its engine's calls and its handle there. Two of them are the same
// item when they name the same handle of the same engine.
struct RemoteItem {
    QPointer<RemoteItemCalls> calls;
    quint64 handle = 0;

    // Calls a method of the item (its handle goes first); nothing when its engine's calls are
    // gone.
    template <typename T>
    void callFor(const QString& method, const QVariantList& arguments, QObject* context,
                 std::function<void(T)> answer) const {
        if (!calls) {
            QMetaObject::invokeMethod(
                context, [answer = std::move(answer)] { answer(T()); }, Qt::QueuedConnection);
            return;
        }
        calls->callFor<T>(method, QVariantList{QVariant::fromValue(qulonglong(handle))} + arguments,
                          context, std::move(answer));
    }

    bool operator==(const RemoteItem& other) const {
        return calls == other.calls && handle == other.handle;
    }
};

inline size_t qHash(const RemoteItem& item, size_t seed = 0) {
    return qHashMulti(seed, item.calls.data(), item.handle);
}

} // namespace vorn::app
