/*
 * Checks over the session bus which preview items a client sees once the engine has filtered them.
 * The fixture previews a script with a fixed tree, then vends an EngineServer, which takes the
 * filter, and a PreviewItemServer, which answers about the items, under one service name. A client
 * on a second connection sets the filter through the first object and walks the rows through the
 * second, so both work on the tree of the same script. The preview has to be ready before the
 * servers are made, and the servers must outlive the service that exports them.
 */
#include "EngineFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/PreviewChildSummary.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/ipc/VendedService.h"
#include "engine/items/Item.h"
#include "engine/server/EngineServer.h"
#include "engine/server/PreviewItemServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

const QString kService = QStringLiteral("org.vorn.test.engine.filter");

// A run script whose scan gives a fixed tree: a folder with a copied, an unchanged and an
// excluded file, and a top-level folder that failed.
class FixedTreeScript : public engine::EngineRunScript {
protected:
    // Below the top there are six items: Photos with its three files, and broken with its one. The
    // expected counts rest on this, since shown and hidden items always add up to 6. The failure,
    // action 5, sits on the folder and not on the file inside it, which lets the tests tell an
    // item listed for itself from one kept as an ancestor.
    bool scanItemWithAlsoRun(Item& top, bool) override {
        top.setAction(6, 0);
        Item& photos = top.addChild(QStringLiteral("Photos"));
        photos.setAction(6, 0);
        photos.addChild(QStringLiteral("Annual Report.txt")).setAction(3, 0);
        photos.addChild(QStringLiteral("b.jpg")).setAction(0, 0);
        photos.addChild(QStringLiteral("c.tmp")).setAction(1, 0);
        Item& broken = top.addChild(QStringLiteral("broken"));
        broken.setAction(5, 0);
        broken.addChild(QStringLiteral("report draft")).setAction(3, 0);
        return true;
    }
};

// The script's engine server and preview items served on the session bus from this process, as
// the engine program serves them, with a client on a connection of its own.
class PreviewFilterOverBusTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // Qt can only marshal a list of summaries once the type is registered, so this comes
        // before any call.
        ipc::registerPreviewChildSummary();
        EngineFixture::SetUp();
        // The insert gives a FixedTreeScript because setEngineClasses, which the base SetUp calls
        // before it opens the store, registered that class. A null here means the registration
        // didn't take.
        script = dynamic_cast<FixedTreeScript*>(newRunScript());
        ASSERT_NE(script, nullptr);
        save();
        script->preparePreviewWithInRun(false);
        ASSERT_EQ(script->runStatus(), model::kRunStatusPreviewReady);

        engine::EngineServer::Setting setting;
        // The client lives in this same process, so its user id is the one given here and to the
        // CallerAdmission below.
        setting.storeOwner = ::getuid();
        server = std::make_unique<engine::EngineServer>(*script, setting);
        // The lambdas read the script when they are called, so they give its status and tree of
        // that moment and not a copy taken here.
        items = std::make_unique<PreviewItemServer>(
            PreviewItemServer::Source{[this] { return script->runStatus(); },
                                      [this] { return QList<Item*>{script->previewRoot()}; }},
            engine::CallerAdmission(ipc::BusKind::Session, ::getuid()));
        server->setPreviewItems(items.get());
        vended = std::move(ipc::VendedService::vend(ipc::BusKind::Session, kService,
                                                    ipc::kEngineServerPath, server.get(),
                                                    QDBusConnection::ExportAllSlots))
                     .value();
        ASSERT_TRUE(
            vended->addObject(ipc::kPreviewItemsPath, items.get(), QDBusConnection::ExportAllSlots)
                .ok());
        // With a connection of its own the client's calls travel through the bus. Qt would deliver
        // a call to a name owned by the same connection locally.
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("filter-client")));
    }
    void setEngineClasses() override {
        // The base goes first, since the later registration for RunScript replaces the one the
        // base makes.
        EngineFixture::setEngineClasses();
        model.setClass<FixedTreeScript>(QStringLiteral("RunScript"));
    }
    void TearDown() override {
        // The order matters: the client's reference goes before its named connection is closed,
        // and the service goes before the two objects it exports, which it holds by plain pointer.
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("filter-client"));
        vended.reset();
        items.reset();
        server.reset();
    }

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
        message.setArguments(arguments);
        // The objects that answer live in this thread, so the wait has to keep the event loop
        // running. A plain blocking call would stop them from answering until its time ran out.
        const QDBusMessage reply = client->call(message, QDBus::BlockWithGui, 10'000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply;
    }
    void setFilter(const QString& text, quint16 flags) {
        // The flags must travel as an unsigned 16-bit value. A plain number would go out as an int
        // and wouldn't fit the signature of the slot.
        call(ipc::kEngineServerPath, ipc::kEngineServerInterface,
             QStringLiteral("setFilterWithString"), {text, QVariant::fromValue<ushort>(flags)});
    }
    template <typename T> T itemAnswer(const QString& method, const QVariantList& arguments) {
        const QDBusMessage reply =
            call(ipc::kPreviewItemsPath, ipc::kPreviewItemInterface, method, arguments);
        // An error reply may carry no arguments. The default value then lets the test fail on its
        // comparison, after call() has reported the error text.
        return reply.arguments().isEmpty() ? T() : qdbus_cast<T>(reply.arguments().first());
    }
    // The names a window shows, walking the filtered rows from the top.
    QStringList shown(qulonglong handle, const QString& prefix = QString()) {
        QStringList names;
        const auto rows = itemAnswer<QList<ipc::PreviewChildSummary>>(
            QStringLiteral("childrenSummaries"), {handle});
        for (const ipc::PreviewChildSummary& row : rows) {
            names << prefix + row.displayName;
            // Each row is followed at once by its own children, with the path so far as their
            // prefix: under Photos it is "Photos/", which gives "Photos/b.jpg". A row without
            // children adds nothing and ends the recursion.
            names << shown(row.handle, prefix + row.displayName + QLatin1Char('/'));
        }
        return names;
    }
    qulonglong top() { return itemAnswer<qulonglong>(QStringLiteral("previewRoot"), {}); }
    uint hidden() {
        return itemAnswer<uint>(QStringLiteral("scriptNumPreviewItemsHidden"), {top()});
    }

    FixedTreeScript* script = nullptr;
    std::unique_ptr<engine::EngineServer> server;
    std::unique_ptr<PreviewItemServer> items;
    std::unique_ptr<ipc::VendedService> vended;
    std::unique_ptr<QDBusConnection> client;
};

} // namespace

TEST_F(PreviewFilterOverBusTest, TheWindowSeesWhatTheEngineFilterKeepsAndTheHiddenCount) {
    struct Case {
        const char* what;
        QString text;
        quint16 flags;
        QStringList shown;
        uint hidden;
    } cases[] = {
        {"nothing filtered yet shows everything", QString(), 0, {}, 0},
        {"copies only, with the window's own 0x04",
         QString(),
         0x47,
         {"Photos", "Photos/Annual Report.txt", "broken", "broken/report draft"},
         2},
        {"search ignores case; the error folder stays only as an ancestor",
         QStringLiteral("rEpOrT"),
         0xFF,
         {"Photos", "Photos/Annual Report.txt", "broken", "broken/report draft"},
         2},
        {"refiltering starts from the full tree; the error is listed whatever is shown",
         QString(),
         0x0F,
         {"Photos", "Photos/b.jpg", "broken"},
         3},
    };
    // The cases build on one another, as they share one engine and one tree. The last one lists
    // Photos/b.jpg again, which the two before it had hidden, so a filter can't merely narrow the
    // previous result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Flags of 0 mean that no filter is sent at all. The row's own list stays unused, and all
        // six items are counted instead.
        if (c.flags == 0) {
            EXPECT_EQ(shown(top()).size(), 6);
            EXPECT_EQ(hidden(), 0u);
            continue;
        }
        setFilter(c.text, c.flags);
        EXPECT_EQ(shown(top()), c.shown);
        // In the search case b.jpg and c.tmp are hidden, which makes 2. In the last case it is
        // both report files and c.tmp, which makes 3.
        EXPECT_EQ(hidden(), c.hidden);
    }
}

TEST_F(PreviewFilterOverBusTest, TheWindowsOwnFilteringLeavesEngineItemsAsTheEngineFilteredThem) {
    setFilter(QString(), 0x41);
    // The rows under the engine's filter are kept to compare with those after the client's two
    // calls.
    const QStringList filtered = shown(top());
    EXPECT_TRUE(itemAnswer<bool>(QStringLiteral("matchesFiltering"), {top()}));
    // Both calls must get a normal reply, which call() checks, and still change nothing: the top
    // goes on matching and the rows stay the same.
    call(ipc::kPreviewItemsPath, ipc::kPreviewItemInterface, QStringLiteral("setMatchesFiltering"),
         {top(), false});
    call(ipc::kPreviewItemsPath, ipc::kPreviewItemInterface,
         QStringLiteral("filterItemAndChildren"), {top()});
    EXPECT_TRUE(itemAnswer<bool>(QStringLiteral("matchesFiltering"), {top()}));
    EXPECT_EQ(shown(top()), filtered);
}
