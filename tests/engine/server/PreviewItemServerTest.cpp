/*
 * Serves a small item tree on the session bus and questions it as a client would, over a second
 * connection in the same process. The fixture builds the tree, gives the server lambdas that read
 * the tree and a status member, vends it under a test name and opens the client last. Tests start
 * from previewRoot, take further handles out of the rows that childrenSummaries returns, and pass
 * them to the next call. Because server and tests share the process, a test can also change the
 * tree, the status or the script directly and see what later answers make of it.
 */
#include "../items/ItemTestScript.h"

#include "core/ipc/PreviewChildSummary.h"
#include "core/ipc/PreviewItemAttributes.h"
#include "core/ipc/VendedService.h"
#include "core/model/RunStatus.h"
#include "engine/server/PreviewItemServer.h"
#include "support/PackedPreviewRows.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFileInfo>

#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::ItemTestScript;
using vorn::test::PresentItem;

namespace {

const QString kService = QStringLiteral("org.vorn.test.preview");

// A small ready preview served on the session bus and a client on a connection of its own.
class PreviewItemServerTest : public ::testing::Test {
protected:
    // Builds top with children A and g, and f below A. With three roots, f has copies on 0 and 2
    // and none on 1, the gap that the existence and master copy checks rely on. The order matters
    // further down: the server takes lambdas over the tree, the vended service takes the server's
    // pointer, and the client needs a service that is already on the bus.
    void SetUp() override {
        top = std::move(Item::makeTop(script)).value();
        Item& a = top->addChild(QStringLiteral("A"));
        Item& f = a.addChild(QStringLiteral("f"));
        top->addChild(QStringLiteral("g"));
        f.setConcreteItem(0, std::make_unique<PresentItem>());
        f.setConcreteItem(2, std::make_unique<PresentItem>());
        f.setAction(3, 40);
        f.setMasterCopyIdx(0);
        a.setAction(6, 13);
        top->setAction(6, 13);
        // There is one entry for each action from 0 to 6, so the 1 at index 3 counts f's own
        // action. It is applied to f, yet countForAction asked of the root with 3 must give 1: the
        // counts have to reach the top.
        f.applyActionCountsDeltas({0, 0, 0, 1, 0, 0, 0});

        // Both lambdas go through this at the time they are called, so a test that changes status
        // needn't build the server again. Callers are admitted by the user id of this process,
        // which the client shares.
        server = std::make_unique<PreviewItemServer>(
            PreviewItemServer::Source{[this] { return status; },
                                      [this] { return QList<Item*>{top.get()}; }},
            engine::CallerAdmission(ipc::BusKind::Session, ::getuid()));
        vended = std::move(ipc::VendedService::vend(ipc::BusKind::Session, kService,
                                                    ipc::kPreviewItemsPath, server.get(),
                                                    QDBusConnection::ExportAllSlots))
                     .value();
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("preview-client")));
    }
    void TearDown() override {
        // Qt closes a named connection only once no QDBusConnection refers to it, so the copy held
        // here goes before the name is given up.
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("preview-client"));
    }

    // The answer of a call; the event loop runs meanwhile so the server in this thread answers.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, ipc::kPreviewItemsPath,
                                                              ipc::kPreviewItemInterface, method);
        message.setArguments(arguments);
        // With QDBus::Block this thread would wait without handling events, and the server, which
        // lives in it, couldn't answer before the ten seconds were over.
        return client->call(message, QDBus::BlockWithGui, 10'000);
    }
    // Decodes the first value of a reply. A reply without values gives a default T, so methods
    // that return nothing can be called with QVariant. An error reply is recorded as a failure,
    // but the test goes on: ASSERT can't be used in a function that returns a value.
    template <typename T> T answer(const QString& method, const QVariantList& arguments = {}) {
        const QDBusMessage reply = call(method, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? T() : qdbus_cast<T>(reply.arguments().first());
    }
    QList<ipc::PreviewChildSummary> rowsOf(qulonglong handle) {
        return answer<QList<ipc::PreviewChildSummary>>(QStringLiteral("childrenSummaries"),
                                                       {handle});
    }

    // Three roots make 0 to 2 the valid indexes and 3 the first that isn't. Members are destroyed
    // from the last to the first, so the service goes before the server it exports, the server
    // before the tree it reads, and the tree before its script.
    ItemTestScript script{3, QStringLiteral("Photos")};
    std::unique_ptr<Item> top;
    int status = model::kRunStatusPreviewReady;
    std::unique_ptr<PreviewItemServer> server;
    std::unique_ptr<ipc::VendedService> vended;
    std::unique_ptr<QDBusConnection> client;
};

} // namespace

TEST_F(PreviewItemServerTest, ClientWalksTheTreeWithChildrenSummaries) {
    const auto root = answer<qulonglong>(QStringLiteral("previewRoot"));
    ASSERT_NE(root, 0u);
    EXPECT_EQ(answer<QString>(QStringLiteral("displayName"), {root}), "Photos");

    const auto rows = rowsOf(root);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].displayName, "A");
    EXPECT_EQ(rows[0].action, 6);
    EXPECT_TRUE(rows[0].hasChildren);
    EXPECT_EQ(rows[1].displayName, "g");
    EXPECT_FALSE(rows[1].hasChildren);

    const auto leaves = rowsOf(rows[0].handle);
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(leaves[0].displayName, "f");
    EXPECT_EQ(leaves[0].action, 3);
    EXPECT_FALSE(leaves[0].userDidSetAction);
    EXPECT_EQ(leaves[0].masterCopyIdx, 0);
    // One flag for each root, in root order: copies on 0 and 2 give true, false, true. The row and
    // the separate call below must agree.
    EXPECT_EQ(leaves[0].existence, (QList<bool>{true, false, true}));
    EXPECT_EQ(answer<QList<bool>>(QStringLiteral("getCItemExistenceArray"), {leaves[0].handle}),
              (QList<bool>{true, false, true}));
    EXPECT_EQ(answer<uint>(QStringLiteral("countForAction"), {root, 3}), 1u);
    EXPECT_EQ(answer<uchar>(QStringLiteral("numRoots"), {root}), 3);

    // getAction replies with two values, the action and whether the user chose it. The raw message
    // is used because answer() would drop the second.
    const QDBusMessage both = call(QStringLiteral("getAction"), {leaves[0].handle});
    ASSERT_EQ(both.arguments().size(), 2);
    EXPECT_EQ(both.arguments()[0].toInt(), 3);
    EXPECT_FALSE(both.arguments()[1].toBool());
}

TEST_F(PreviewItemServerTest, APageOfChildrenIsTheRowsFromItsFirstWithTheChildrensTotal) {
    const auto root = answer<qulonglong>(QStringLiteral("previewRoot"));
    const QList<ipc::PreviewChildSummary> whole = rowsOf(root);
    ASSERT_EQ(whole.size(), 2);
    // There are two children, so {1, 5} is cut to the one row left. In {1, 0xFFFFFFFF} the end
    // can't be found by adding in 32 bits: the sum wraps to 0 and the page would come out empty
    // instead of holding g.
    const struct {
        uint first;
        uint count;
        QStringList names;
    } cases[] = {
        {0, 1, {QStringLiteral("A")}},
        {1, 5, {QStringLiteral("g")}},
        {0, 0, {}},
        {2, 1, {}},                                               // just past the last
        {9, 1, {}},                                               // far past it
        {1, 0xFFFFFFFFu, {QStringLiteral("g")}},                  // no overflow
        {0xFFFFFFFFu, 0xFFFFFFFFu, {}},
    };
    for (const auto& c : cases) {
        const QDBusMessage reply = call(QStringLiteral("childrenPage"), {root, c.first, c.count});
        ASSERT_EQ(reply.arguments().size(), 1) << reply.errorMessage().toStdString();
        const Result<ipc::PackedPreviewPage> page =
            ipc::PackedPreviewPage::read(reply.arguments()[0].toByteArray());
        ASSERT_TRUE(page) << page.error().toString().toStdString();
        QStringList names;
        for (const ipc::PreviewChildSummary& row : test::unpackedRows(page.value())) {
            names << row.displayName;
            // A page's row is the one the whole list gives, handle and existence included.
            EXPECT_TRUE(whole.contains(row)) << row.displayName.toStdString();
        }
        // Comparing whole lists catches a missing, repeated or misplaced row, which looking each
        // row up in the full list can't.
        EXPECT_EQ(names, c.names) << c.first << " " << c.count;
        // The total counts the children, not the rows of the page, so it stays 2 even for the
        // empty pages.
        EXPECT_EQ(page->total(), 2u);
        EXPECT_EQ(page->numRoots(), 3);
    }
    EXPECT_EQ(call(QStringLiteral("childrenPage"), {qulonglong(9999), 0u, 1u}).errorName(),
              ipc::kPreviewNoSuchItemError);
}

TEST_F(PreviewItemServerTest, UserChoicesReachTheItem) {
    const auto root = answer<qulonglong>(QStringLiteral("previewRoot"));
    const qulonglong f = rowsOf(rowsOf(root)[0].handle)[0].handle;
    answer<QVariant>(QStringLiteral("userSetAction"), {f, 1});
    // The index travels as a D-Bus byte, hence the explicit uchar; a plain 2 would be sent as an
    // int, another signature. Root 2 is chosen because f has a copy there.
    answer<QVariant>(QStringLiteral("userSetMasterCopyIdx"), {f, QVariant::fromValue(uchar(2))});
    const Item& item = *top->children()[0]->children()[0];
    EXPECT_EQ(item.action(), 1);
    EXPECT_TRUE(item.userDidSetAction());
    EXPECT_EQ(item.masterCopyIdx(), 2);
}

TEST_F(PreviewItemServerTest, OutOfRangeValuesGetErrorRepliesAndLeaveTheTree) {
    const auto root = answer<qulonglong>(QStringLiteral("previewRoot"));
    const qulonglong f = rowsOf(rowsOf(root)[0].handle)[0].handle;
    // Valid actions end at 6 and root indexes at 2, so 7, -1 and 3 lie just outside. Root 1 is
    // within range and refused for another reason.
    const struct {
        const char* method;
        QVariantList arguments;
    } cases[] = {
        {"userSetAction", {f, 7}},
        {"userSetAction", {f, -1}},
        {"userSetMasterCopyIdx", {f, QVariant::fromValue(uchar(3))}},
        {"userSetMasterCopyIdx", {f, QVariant::fromValue(uchar(1))}}, // no copy on root 1
        {"countForAction", {f, -1}},
        {"countForAction", {f, 7}},
        {"rootSizeDeltaForIndex", {f, QVariant::fromValue(uchar(3))}},
        {"displayName", {qulonglong(9999)}},
    };
    for (const auto& c : cases) {
        const QDBusMessage reply = call(QString::fromLatin1(c.method), c.arguments);
        // Only the kind of reply is compared here, so the arguments above must have the types the
        // methods take: a call that matches no method gets an error reply too.
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method;
    }
    const Item& item = *top->children()[0]->children()[0];
    EXPECT_EQ(item.action(), 3);
    EXPECT_EQ(item.masterCopyIdx(), 0);
    EXPECT_EQ(answer<QString>(QStringLiteral("displayName"), {f}), "f");
}

TEST_F(PreviewItemServerTest, TreeCallsAreAnsweredOnlyWhileThePreviewIsReady) {
    const auto root = answer<qulonglong>(QStringLiteral("previewRoot"));
    // The server asks for the status through the lambda from SetUp, so changing the member is
    // enough to take the preview away.
    status = model::kRunStatusPreviewReady + 1;
    EXPECT_EQ(call(QStringLiteral("displayName"), {root}).errorName(), ipc::kPreviewNotReadyError);
    EXPECT_EQ(call(QStringLiteral("previewRoot")).errorName(), ipc::kPreviewNotReadyError);
    // Handles of an earlier preview name nothing in the next one.
    status = model::kRunStatusPreviewReady;
    // The status is back to its old value and the tree was never touched, yet the handle stays
    // dead; a client has to start again from previewRoot.
    EXPECT_EQ(call(QStringLiteral("displayName"), {root}).errorName(),
              ipc::kPreviewNoSuchItemError);
}

TEST_F(PreviewItemServerTest, AnObjectsAttributesAndItsScriptComeByCopy) {
    test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("f"), QByteArray(1234, 'x'));
    Item& f = *top->children()[0]->children()[0];
    // Takes the place of the copy that SetUp put on root 0, this time with the attributes of a
    // real file, so that size, path and date can be compared with the disk.
    f.setConcreteItem(0, std::make_unique<PresentItem>(fs::ItemAttributes::fromPath(path).value()));
    script.archive = QStringLiteral("/srv/archive");
    script.archivePath = QStringLiteral("/srv/archive");

    const auto root = answer<qulonglong>(QStringLiteral("previewRoot"));
    const qulonglong handle = rowsOf(rowsOf(root)[0].handle)[0].handle;
    const auto onRoot = [&](uchar index) {
        return answer<ipc::PreviewItemAttributes>(QStringLiteral("attrsOfConcreteItem"),
                                                  {handle, QVariant::fromValue(index)});
    };
    const ipc::PreviewItemAttributes there = onRoot(0);
    EXPECT_TRUE(there.exists);
    EXPECT_EQ(there.path, path);
    EXPECT_EQ(there.kind, 0);
    EXPECT_EQ(there.size, 1234u);
    // Dates are kept in 1/65536 s: within a millisecond of what the file system says.
    EXPECT_LE(qAbs(there.modDate.msecsTo(QFileInfo(path).lastModified())), 1)
        << there.modDate.toString(Qt::ISODateWithMs).toStdString();
    // A root without a copy is a normal answer, with exists false and an empty path. Index 3 names
    // no root at all and gets an error instead.
    EXPECT_FALSE(onRoot(1).exists);
    EXPECT_EQ(answer<QString>(QStringLiteral("concreteItemPath"),
                              {handle, QVariant::fromValue(uchar(0))}),
              path);
    EXPECT_EQ(answer<QString>(QStringLiteral("concreteItemPath"),
                              {handle, QVariant::fromValue(uchar(1))}),
              "");
    EXPECT_EQ(call(QStringLiteral("attrsOfConcreteItem"), {handle, QVariant::fromValue(uchar(3))})
                  .errorName(),
              ipc::kPreviewInvalidValueError);

    // Any item leads to its script: the handle passed is f's, not the root's.
    const QVariantMap owner = answer<QVariantMap>(QStringLiteral("script"), {handle});
    EXPECT_EQ(owner.value(ipc::kPreviewScriptUUIDKey), script.uuid());
    EXPECT_EQ(owner.value(ipc::kPreviewScriptNameKey), "Photos");
    EXPECT_EQ(owner.value(ipc::kPreviewScriptArchiveKey), "/srv/archive");
    EXPECT_EQ(owner.value(ipc::kPreviewScriptArchivePathKey), "/srv/archive");
}

TEST_F(PreviewItemServerTest, ANewTreeAtTheOldAddressStillInvalidatesOldHandles) {
    const auto root = answer<qulonglong>(QStringLiteral("previewRoot"));
    const qulonglong a = rowsOf(root)[0].handle;
    // The same top, but its script started a tree anew: handles into the old one name nothing.
    script.serial++;
    // The top item is still the same object, so its address can't show that the tree is a new one.
    // The script's serial is what changed, and that alone must end the old handles.
    EXPECT_EQ(call(QStringLiteral("displayName"), {a}).errorName(), ipc::kPreviewNoSuchItemError);
    EXPECT_NE(answer<qulonglong>(QStringLiteral("previewRoot")), 0u);
}
