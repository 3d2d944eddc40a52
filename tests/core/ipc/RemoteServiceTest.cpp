/*
 * Calls methods of another process over D-Bus through RemoteService, in its waiting, batched,
 * one-way and asynchronous forms, and checks that they report failures alike. The fixture starts a
 * peer that serves a test interface on the session bus; its methods echo, fail, stay silent or end
 * the process. A failed reply still has a value, the default of its type, next to an error whose
 * code tells an absent peer, a time-out, a remote error and an answer of the wrong type apart.
 * Asynchronous answers arrive while spinUntil runs the event loop.
 */
#include "core/ipc/RemoteService.h"

#include "PeerProcess.h"
#include "support/StoppedProcess.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace vorn;
using namespace vorn::ipc;

namespace {
const QString kPeerName = QStringLiteral("org.vorn.test.peer");

// Tests that wait for a time-out pass 300 ms, so they needn't sit through the default limit.
RemoteService peerService(int timeoutMs = RemoteService::kDefaultTimeoutMs) {
    return RemoteService(ServiceAddress{BusKind::Session, kPeerName,
                                        QStringLiteral("/org/vorn/Test"),
                                        QStringLiteral("org.vorn.Test")},
                         timeoutMs);
}

class RemoteServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The peer starts when the fixture is built, but its name can be called only once it has
        // reported ready.
        ASSERT_TRUE(peer_.waitUntilReady()) << peer_.standardError().toStdString();
    }
    // Each test gets a process of its own, so one may end it with "Die" and the notes of another
    // don't carry over.
    test::PeerProcess peer_{{QStringLiteral("serve"), QStringLiteral("session"), kPeerName}};
};
} // namespace

TEST_F(RemoteServiceTest, CallsAPeerByNameAndReadsTypedAnswers) {
    const RemoteService peer = peerService();
    EXPECT_TRUE(peer.isPresent());
    const Reply<QString> echo =
        peer.callFor<QString>(QStringLiteral("Echo"), {QStringLiteral("hello")});
    ASSERT_TRUE(echo.ok()) << echo.error().toString().toStdString();
    EXPECT_EQ(echo.value(), QStringLiteral("hello"));
    EXPECT_EQ(peer.callFor<int>(QStringLiteral("Answer")).value(), 42);
    EXPECT_EQ(peer.callFor<QStringList>(QStringLiteral("Names")).value(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    const Reply<QVariantMap> info = peer.callFor<QVariantMap>(QStringLiteral("Info"));
    ASSERT_TRUE(info.ok()) << info.error().toString().toStdString();
    EXPECT_EQ(info.value().value(QStringLiteral("k")).toString(), QStringLiteral("v"));
}

TEST_F(RemoteServiceTest, ErrorReplyCarriesTheRemoteNameAndMessage) {
    const Reply<QString> failed = peerService().callFor<QString>(QStringLiteral("Fail"));
    ASSERT_FALSE(failed.ok());
    // The value of a failed reply can be read and is the type's default, so the error has to be
    // checked to tell it from a real empty answer.
    EXPECT_TRUE(failed.value().isEmpty());
    EXPECT_TRUE(isIpcError(failed.error(), kRemoteError));
    EXPECT_EQ(failed.error().userInfo().value(kDBusErrorNameKey).toString(),
              QStringLiteral("org.vorn.Test.Failure"));
    EXPECT_EQ(failed.error().description(), QStringLiteral("it failed"));
}

TEST_F(RemoteServiceTest, UnansweredCallTimesOut) {
    const Reply<int> never = peerService(300).callFor<int>(QStringLiteral("Never"));
    ASSERT_FALSE(never.ok());
    EXPECT_EQ(never.value(), 0);
    EXPECT_TRUE(isIpcError(never.error(), kTimedOut)) << never.error().toString().toStdString();
}

TEST_F(RemoteServiceTest, CallsSentTogetherAreEachAnsweredAsAWaitingCallIs) {
    // One inner list holds the arguments of one call, and the answers come back in the order of
    // these lists.
    const std::vector<Reply<QString>> echoes = peerService().callEachFor<QString>(
        QStringLiteral("Echo"),
        {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}});
    ASSERT_EQ(echoes.size(), 3u);
    for (size_t i = 0; i < echoes.size(); ++i) {
        ASSERT_TRUE(echoes[i].ok()) << echoes[i].error().toString().toStdString();
        EXPECT_EQ(echoes[i].value(), QString(QChar(u'a' + int(i))));
    }
    // Two calls without arguments: the outer list has two empty ones, so two time-outs are
    // expected.
    const std::vector<Reply<int>> never =
        peerService(300).callEachFor<int>(QStringLiteral("Never"), {{}, {}});
    ASSERT_EQ(never.size(), 2u);
    for (const Reply<int>& answer : never)
        EXPECT_TRUE(isIpcError(answer.error(), kTimedOut))
            << answer.error().toString().toStdString();
}

TEST_F(RemoteServiceTest, PeerThatDiesDuringTheCallIsAbsent) {
    // The peer goes away with the call still open. The caller learns that it is absent, not that
    // time ran out, and the next call finds nobody under the name.
    const Reply<QVariantList> died = peerService().call(QStringLiteral("Die"));
    ASSERT_FALSE(died.ok());
    EXPECT_TRUE(isIpcError(died.error(), kPeerAbsent)) << died.error().toString().toStdString();
    const Reply<QString> after =
        peerService().callFor<QString>(QStringLiteral("Echo"), {QStringLiteral("x")});
    EXPECT_TRUE(isIpcError(after.error(), kPeerAbsent));
}

TEST_F(RemoteServiceTest, AnswerOfAnotherTypeIsABadReply) {
    // "Echo" answers with a string. A mismatch is an error of its own and not a silent conversion
    // to 0, though 0 is what the value holds.
    const Reply<int> wrong =
        peerService().callFor<int>(QStringLiteral("Echo"), {QStringLiteral("x")});
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.value(), 0);
    EXPECT_TRUE(isIpcError(wrong.error(), kBadReply));
    const Reply<QStringList> notAList = peerService().callFor<QStringList>(QStringLiteral("Info"));
    EXPECT_TRUE(isIpcError(notAList.error(), kBadReply));
}

TEST_F(RemoteServiceTest, OneWayMessagesArriveInOrderBeforeLaterCalls) {
    // post() doesn't wait for the peer, so its ok says nothing about the note having been handled.
    // The call to "Notes" is what proves it: it is sent last and answered with both notes in
    // order.
    const RemoteService peer = peerService();
    ASSERT_TRUE(peer.post(QStringLiteral("Note"), {QStringLiteral("first")}).ok());
    ASSERT_TRUE(peer.post(QStringLiteral("Note"), {QStringLiteral("second")}).ok());
    EXPECT_EQ(peer.callFor<QStringList>(QStringLiteral("Notes")).value(),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// The asynchronous form answers as the waiting one does, and only later.
TEST_F(RemoteServiceTest, AsynchronousCallsAnswerOnTheEventLoopAsWaitingCallsDo) {
    // One call and its expected outcome. The array's order matters, because the last case leaves
    // the fixture without a peer.
    struct Case {
        const char* what;
        QString service;
        QString method;
        QVariantList arguments;
        std::optional<IpcErrorCode> error; // none: answered "x"
    };
    const QString nobody = QStringLiteral("org.vorn.test.nobody");
    const Case cases[] = {
        {"answered", kPeerName, QStringLiteral("Echo"), {QStringLiteral("x")}, std::nullopt},
        {"error reply", kPeerName, QStringLiteral("Fail"), {}, kRemoteError},
        {"answer of another type", kPeerName, QStringLiteral("Answer"), {}, kBadReply},
        {"slow peer", kPeerName, QStringLiteral("Never"), {}, kTimedOut},
        {"nobody owns the name",
         nobody,
         QStringLiteral("Echo"),
         {QStringLiteral("x")},
         kPeerAbsent},
        // Last: the peer is gone afterwards.
        {"peer dies before answering", kPeerName, QStringLiteral("Die"), {}, kPeerAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 300 ms limit is what ends the "Never" case; the others are answered or refused
        // without needing it.
        const RemoteService service(ServiceAddress{BusKind::Session, c.service,
                                                   QStringLiteral("/org/vorn/Test"),
                                                   QStringLiteral("org.vorn.Test")},
                                    300);
        QObject context;
        std::optional<Reply<QString>> answer;
        service.callForAsync<QString>(c.method, c.arguments, &context,
                                      [&](Reply<QString> reply) { answer = std::move(reply); });
        // The callback must not run inside the call itself, even when nobody owns the name, so
        // that a caller can finish its own setup first.
        EXPECT_FALSE(answer) << "answered before the event loop ran";
        ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        if (!c.error) {
            ASSERT_TRUE(answer->ok()) << answer->error().toString().toStdString();
            EXPECT_EQ(answer->value(), QStringLiteral("x"));
            continue;
        }
        ASSERT_FALSE(answer->ok());
        // Null, not merely empty: the value is a default QString and not an empty string sent by
        // the peer.
        EXPECT_TRUE(answer->value().isNull());
        EXPECT_TRUE(isIpcError(answer->error(), *c.error))
            << answer->error().toString().toStdString();
    }
}

TEST_F(RemoteServiceTest, AnAsynchronousAnswerIsDroppedWithItsContext) {
    const RemoteService peer = peerService(300);
    bool answered = false;
    auto context = std::make_unique<QObject>();
    peer.callAsync(QStringLiteral("Never"), {}, context.get(),
                   [&](const Reply<QVariantList>&) { answered = true; });
    // Destroyed well within the 300 ms, while the call is still open, so the time-out finds no
    // context to report to.
    context.reset();
    // Another call on the same connection is answered after the first one's time is up.
    QObject later;
    bool laterAnswered = false;
    QElapsedTimer waited;
    waited.start();
    // The condition is just the clock: events are handled for over 400 ms, long enough for the 300
    // ms limit to pass and a wrongly kept callback to run.
    ASSERT_TRUE(test::spinUntil([&] { return waited.elapsed() > 400; }));
    peer.callAsync(QStringLiteral("Answer"), {}, &later,
                   [&](const Reply<QVariantList>&) { laterAnswered = true; });
    ASSERT_TRUE(test::spinUntil([&] { return laterAnswered; }));
    EXPECT_FALSE(answered);
}

// Whether a name is served, asked without waiting: the bus answers on the event loop, and a
// bus that doesn't answer in time tells nothing either way.
TEST_F(RemoteServiceTest, WhetherANameIsServedIsAskedWithoutWaiting) {
    const auto service = [](BusKind bus, const QString& name) {
        return RemoteService(ServiceAddress{bus, name, QStringLiteral("/org/vorn/Test"),
                                            QStringLiteral("org.vorn.Test")},
                             300);
    };
    // Sends the question, checks that no answer came at once, then spins until one does. It uses
    // EXPECT because ASSERT can't be used in a function that returns a value; value_or covers the
    // case that no answer came.
    const auto ask = [](const RemoteService& asked) {
        QObject context;
        std::optional<Reply<bool>> answer;
        asked.isPresentAsync(&context, [&](Reply<bool> reply) { answer = std::move(reply); });
        EXPECT_FALSE(answer) << "answered before the event loop ran";
        EXPECT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        return answer.value_or(Reply<bool>(false));
    };
    const Reply<bool> served = ask(service(BusKind::Session, kPeerName));
    ASSERT_TRUE(served.ok()) << served.error().toString().toStdString();
    EXPECT_TRUE(served.value());
    // An unowned name is a successful answer of false, not an error; an error is kept for a bus
    // that gives no answer.
    const Reply<bool> nobody =
        ask(service(BusKind::System, QStringLiteral("org.vorn.test.nobody")));
    ASSERT_TRUE(nobody.ok()) << nobody.error().toString().toStdString();
    EXPECT_FALSE(nobody.value());

    const pid_t bus = test::TestEnvironment::systemBusPid();
    // A stopped bus keeps its connections open but handles nothing, so the question goes
    // unanswered until the 300 ms are up.
    ASSERT_TRUE(test::stopProcess(bus));
    const Reply<bool> stopped =
        ask(service(BusKind::System, QStringLiteral("org.vorn.test.nobody")));
    // Must come before the assertions: a failing ASSERT returns from the test and would leave the
    // system bus stopped for the tests after it.
    test::signalProcess(bus, SIGCONT);
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(isIpcError(stopped.error(), kTimedOut)) << stopped.error().toString().toStdString();
}

// Uses no fixture, as no peer is needed: the name is unowned on the system bus.
TEST(RemoteService, AbsentPeerAnswersTheDefaultAndSaysSo) {
    const RemoteService nobody(
        ServiceAddress{BusKind::System, QStringLiteral("org.vorn.test.nobody"),
                       QStringLiteral("/org/vorn/Test"), QStringLiteral("org.vorn.Test")});
    EXPECT_FALSE(nobody.isPresent());
    const Reply<QString> answer =
        nobody.callFor<QString>(QStringLiteral("Echo"), {QStringLiteral("x")});
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.value().isNull());
    EXPECT_TRUE(isIpcError(answer.error(), kPeerAbsent));
    EXPECT_FALSE(answer.error().errorLoc().isEmpty());
    // A batch to an absent peer still gives one reply for each argument list, so the results can
    // be matched to the calls by index.
    const std::vector<Reply<QString>> each = nobody.callEachFor<QString>(
        QStringLiteral("Echo"), {{QStringLiteral("x")}, {QStringLiteral("y")}});
    ASSERT_EQ(each.size(), 2u);
    for (const Reply<QString>& one : each)
        EXPECT_TRUE(isIpcError(one.error(), kPeerAbsent));
}
