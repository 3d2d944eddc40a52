#pragma once

#include "core/ipc/Bus.h"
#include "core/ipc/IpcError.h"
#include "core/ipc/Reply.h"
#include "core/util/Result.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

class QDBusMessage;
class QObject;

namespace vorn::ipc {

// Where an object of another process lives: a name on a bus, an object path, an interface.
struct ServiceAddress {
    BusKind bus = BusKind::Session;
    QString service;
    QString path;
    QString interface;
};

// Calls an object of another process by name. Every call waits at most the timeout; a call to
// a name nobody owns, a peer that vanishes mid-call, a timeout or an error reply all come back
// as an error with the default value, never as an exception or a hang.
//
// Each call has an asynchronous form for callers on a timer or once per row: it returns at once
// and its answer, the same Reply with the same errors, arrives later on the event loop of the
// thread of a context object, and never once that object is gone.
class RemoteService {
public:
    static constexpr int kDefaultTimeoutMs = 25'000;
    template <typename T> using Answer = std::function<void(Reply<T>)>;

    explicit RemoteService(ServiceAddress address, int timeoutMs = kDefaultTimeoutMs);

    const ServiceAddress& address() const { return address_; }
    int timeoutMs() const { return timeoutMs_; }
    void setTimeoutMs(int timeoutMs) { timeoutMs_ = timeoutMs; }

    // Whether the name has an owner right now.
    bool isPresent() const;
    // isPresent() without waiting: the bus's answer arrives as the asynchronous calls' do; an
    // error when the bus didn't tell (kTimedOut when it took longer than the timeout, kNoBus
    // when there is none).
    void isPresentAsync(QObject* context, Answer<bool> answer) const;

    // All values of the answer.
    Reply<QVariantList> call(const QString& method, const QVariantList& arguments = {}) const;

    // The first value of the answer, which must be a T.
    template <typename T>
    Reply<T> callFor(const QString& method, const QVariantList& arguments = {}) const {
        return typedReply<T>(method, call(method, arguments));
    }

    // One call of the method per list of arguments, all sent before any answer is waited for,
    // so that the peer answers them together; each answer is what call() would have given.
    std::vector<Reply<QVariantList>> callEach(const QString& method,
                                              const QList<QVariantList>& argumentsOfEach) const;
    template <typename T>
    std::vector<Reply<T>> callEachFor(const QString& method,
                                      const QList<QVariantList>& argumentsOfEach) const {
        std::vector<Reply<T>> typed;
        for (Reply<QVariantList>& reply : callEach(method, argumentsOfEach))
            typed.push_back(typedReply<T>(method, std::move(reply)));
        return typed;
    }

    // call() without waiting. Whether an unanswered call met a slow peer or one that went away
    // is asked of the bus without waiting too.
    void callAsync(const QString& method, const QVariantList& arguments, QObject* context,
                   Answer<QVariantList> answer) const;
    template <typename T>
    void callForAsync(const QString& method, const QVariantList& arguments, QObject* context,
                      Answer<T> answer) const {
        callAsync(method, arguments, context,
                  [service = *this, method, answer = std::move(answer)](Reply<QVariantList> reply) {
                      answer(service.typedReply<T>(method, std::move(reply)));
                  });
    }

    // A one-way message: sent without waiting for, or wanting, an answer.
    Status post(const QString& method, const QVariantList& arguments = {}) const;

    // A value as QtDBus hands it over, read as a T: plain values by their type, containers and
    // structures through their D-Bus signature. Nothing when the value is of another type.
    template <typename T> static std::optional<T> fromDBusValue(const QVariant& value) {
        if constexpr (std::is_same_v<T, QVariant>) return value;
        if (value.metaType() == QMetaType::fromType<T>()) return value.value<T>();
        if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            const char* wanted = QDBusMetaType::typeToSignature(QMetaType::fromType<T>());
            if (wanted && argument.currentSignature() == QLatin1String(wanted))
                return qdbus_cast<T>(argument);
        }
        return std::nullopt;
    }

private:
    template <typename T>
    Reply<T> typedReply(const QString& method, Reply<QVariantList> reply) const {
        if (!reply) return reply.error();
        if (!reply.value().isEmpty())
            if (std::optional<T> value = fromDBusValue<T>(reply.value().constFirst()))
                return *value;
        return badReply(method, reply.value());
    }
    // What an answer means. ownerRemains tells, for a call that got no answer, whether the name
    // still has an owner: a slow peer then, else one that went away.
    Reply<QVariantList> readAnswer(const QDBusMessage& answer, const QString& method,
                                   bool ownerRemains) const;
    Error badReply(const QString& method, const QVariantList& values) const;

    ServiceAddress address_;
    int timeoutMs_;
};

} // namespace vorn::ipc
