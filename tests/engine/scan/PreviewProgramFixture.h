#pragma once

#include "../server/EngineProcessFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/PreviewChildSummary.h"
#include "core/ipc/RemoteService.h"
#include "core/model/RunStatus.h"

#include <QDir>
#include <QMap>

namespace vorn::test {

// The real engine previewing a run script over real folders, with this test as its client
// reading the preview through the bus as the application does.
class PreviewProgramFixture : public EngineProcessFixture {
protected:
    void SetUp() override {
        ipc::registerPreviewChildSummary();
        EngineProcessFixture::SetUp();
    }

    // A run script named "Photos" over the given folders, in that order.
    store::ManagedObject* scriptOverFolders(const QStringList& folders) {
        store::ManagedObject* script = addRunScript(QStringLiteral("Photos"));
        for (int i = 0; i < folders.size(); ++i) {
            store::ManagedObject* root = insert("PathRoot");
            root->setValue(u"path", folders.at(i));
            root->setValue(u"order", i);
            script->addToMany(u"roots", root);
        }
        save();
        return script;
    }
    store::ManagedObject* settingsOf(store::ManagedObject* script) {
        return script->toOne(u"settings");
    }

    // Starts an interactive engine on "Photos", asks for a preview and waits until it is ready.
    bool previewReady() {
        startEngine({storePath, QStringLiteral("Photos"), QStringLiteral("-i")});
        const QString name = waitForEngineStarted();
        EXPECT_FALSE(name.isEmpty()) << engineOutput().toStdString();
        if (name.isEmpty()) return false;
        client.emplace(ipc::EngineClient::forService(name));
        EXPECT_TRUE(client->registerClient().ok());
        EXPECT_TRUE(client->preparePreview().ok());
        const int status =
            waitForStatus(*client, {model::kRunStatusPreviewReady, model::kRunStatusFailed,
                                    model::kRunStatusCanceled});
        EXPECT_EQ(status, model::kRunStatusPreviewReady) << engineOutput().toStdString();
        return status == model::kRunStatusPreviewReady;
    }

    ipc::RemoteService items() const {
        return ipc::RemoteService(ipc::ServiceAddress{ipc::BusKind::Session, client->serviceName(),
                                                      ipc::kPreviewItemsPath,
                                                      ipc::kPreviewItemInterface});
    }
    quint64 top() const { return client->previewRoot().value(); }

    // Every item below the top by its path, as the preview window's rows show it.
    QMap<QString, ipc::PreviewChildSummary> tree() const {
        QMap<QString, ipc::PreviewChildSummary> rows;
        walk(top(), QString(), rows);
        return rows;
    }
    // The paths of the tree in the order the window shows them.
    QStringList paths() const {
        QStringList ordered;
        walkOrder(top(), QString(), ordered);
        return ordered;
    }
    template <typename T> T answer(const QString& method, const QVariantList& arguments) const {
        const ipc::Reply<T> reply = items().callFor<T>(method, arguments);
        EXPECT_TRUE(reply.ok()) << method.toStdString();
        return reply.ok() ? reply.value() : T();
    }

    std::optional<ipc::EngineClient> client;

private:
    QList<ipc::PreviewChildSummary> children(quint64 item) const {
        return answer<QList<ipc::PreviewChildSummary>>(QStringLiteral("childrenSummaries"),
                                                       {QVariant::fromValue<qulonglong>(item)});
    }
    void walk(quint64 item, const QString& prefix,
              QMap<QString, ipc::PreviewChildSummary>& rows) const {
        for (const ipc::PreviewChildSummary& row : children(item)) {
            rows.insert(prefix + row.displayName, row);
            if (row.hasChildren) walk(row.handle, prefix + row.displayName + u'/', rows);
        }
    }
    void walkOrder(quint64 item, const QString& prefix, QStringList& ordered) const {
        for (const ipc::PreviewChildSummary& row : children(item)) {
            ordered << prefix + row.displayName;
            if (row.hasChildren) walkOrder(row.handle, prefix + row.displayName + u'/', ordered);
        }
    }
};

} // namespace vorn::test
