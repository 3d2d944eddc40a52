#include "core/ipc/RemoteService.h"

#include "PeerProcess.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::ipc;

namespace {
const QString kPeerName = QStringLiteral("org.vorn.test.peer");

RemoteService peerService(int timeoutMs = RemoteService::kDefaultTimeoutMs) {
    return RemoteService(ServiceAddress{BusKind::Session, kPeerName,
                                        QStringLiteral("/org/vorn/Test"),
                                        QStringLiteral("org.vorn.Test")},
                         timeoutMs);
}

class RemoteServiceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.waitUntilReady()) << peer_.standardError().toStdString();
    }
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

TEST_F(RemoteServiceTest, PeerThatDiesDuringTheCallIsAbsent) {
    const Reply<QVariantList> died = peerService().call(QStringLiteral("Die"));
    ASSERT_FALSE(died.ok());
    EXPECT_TRUE(isIpcError(died.error(), kPeerAbsent)) << died.error().toString().toStdString();
    const Reply<QString> after =
        peerService().callFor<QString>(QStringLiteral("Echo"), {QStringLiteral("x")});
    EXPECT_TRUE(isIpcError(after.error(), kPeerAbsent));
}

TEST_F(RemoteServiceTest, AnswerOfAnotherTypeIsABadReply) {
    const Reply<int> wrong =
        peerService().callFor<int>(QStringLiteral("Echo"), {QStringLiteral("x")});
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.value(), 0);
    EXPECT_TRUE(isIpcError(wrong.error(), kBadReply));
    const Reply<QStringList> notAList = peerService().callFor<QStringList>(QStringLiteral("Info"));
    EXPECT_TRUE(isIpcError(notAList.error(), kBadReply));
}

TEST_F(RemoteServiceTest, OneWayMessagesArriveInOrderBeforeLaterCalls) {
    const RemoteService peer = peerService();
    ASSERT_TRUE(peer.post(QStringLiteral("Note"), {QStringLiteral("first")}).ok());
    ASSERT_TRUE(peer.post(QStringLiteral("Note"), {QStringLiteral("second")}).ok());
    EXPECT_EQ(peer.callFor<QStringList>(QStringLiteral("Notes")).value(),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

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
}
