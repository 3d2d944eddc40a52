#pragma once

#include "core/ipc/DaemonConnection.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/UniqueID.h"

#include <QDir>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace vorn::test {

// One root's monitor-data store file, as the daemon hands it to a run.
struct RootStore {
    explicit RootStore(const QString& path) {
        objectStore = store::ObjectStore::open(path, monitor::monitorModelWithClasses(),
                                               store::OpenMode::ReadWriteCreate)
                          .value();
        context = store::ObjectContext::create(objectStore).value();
        auto* info = context->insertAs<monitor::RootInfo>(QStringLiteral("RootInfo"));
        info->setRootPath(QStringLiteral("/data"));
        top = context->insertAs<monitor::FSMonitorData>(QStringLiteral("FSMonitorData"));
        info->setMonitorData(top);
        save();
    }

    void record(quint16 change, const QString& relativePath) {
        const QStringList names = relativePath.split(QLatin1Char('/'));
        std::vector<QStringView> components(names.begin(), names.end());
        top->recordEvent(change, components);
    }

    void save() {
        const Status saved = context->save();
        ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    }

    // Every node of the tree as the file holds it, read through a fresh context:
    // "path" -> event, "" for the top.
    QMap<QString, int> savedTree() {
        save();
        auto fresh = store::ObjectContext::create(objectStore).value();
        auto infos = fresh->fetch(QStringLiteral("RootInfo"));
        QMap<QString, int> tree;
        collect(dynamic_cast<monitor::RootInfo*>(infos->first())->monitorData(), QString(), tree);
        return tree;
    }

    static void collect(monitor::FSMonitorData* node, const QString& path,
                        QMap<QString, int>& tree) {
        tree.insert(path, node->event());
        for (store::ManagedObject* object : node->toMany(u"children")) {
            auto* child = dynamic_cast<monitor::FSMonitorData*>(object);
            collect(child, path.isEmpty() ? child->name() : path + '/' + child->name(), tree);
        }
    }

    std::shared_ptr<store::ObjectStore> objectStore;
    std::unique_ptr<store::ObjectContext> context;
    monitor::FSMonitorData* top = nullptr;
};

// A root's store as the daemon hands it to a run: the file its UUID names for this user,
// valid (covering every change since the previous run began) or not.
struct HandedRootStore : RootStore {
    explicit HandedRootStore(bool valid, QString id = newUniqueID())
        : RootStore(pathFor(id)), uuid(std::move(id)) {
        auto* info = dynamic_cast<monitor::RootInfo*>(
            context->fetch(QStringLiteral("RootInfo")).value().first());
        info->setValidData(valid);
        save();
    }
    static QString pathFor(const QString& id) {
        QDir().mkpath(ipc::monitorDataUserFolder(::geteuid()));
        return ipc::monitorDataStorePathForStoreUUID(id, ::geteuid()).value();
    }

    QString uuid;
};

} // namespace vorn::test
