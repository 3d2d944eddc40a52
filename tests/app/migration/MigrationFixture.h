/*
 * Gives migration tests a store file in a temporary folder that they fill with an earlier model,
 * convert and open again with the current one. A test usually calls openAs, inserts and saves,
 * then runs migrate or migrateOrFail, and looks at the result through openCurrent. VersionedStore
 * carries the open store with its context, and RecordedProgress keeps what the chain reported on
 * the way.
 */
#pragma once

#include "app/migration/UpdateScripts.h"
#include "core/model/EarlierScriptsModels.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ModelRegistry.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn::test {

// Tells which stages a chain began, with their titles, and which scripts it left out.
struct RecordedProgress : app::MigrationProgress {
    // The three lists grow together, so the same index in each describes the same stage.
    void stageBegan(int stage, int stageCount, const QString& title) override {
        stages.append(stage);
        counts.append(stageCount);
        titles.append(title);
    }
    void scriptRefused(const Error& why) override { refused.append(why); }
    QList<int> stages;
    QList<int> counts;
    QStringList titles;
    QList<Error> refused;
};

// An open store of one model version, written through our own object store.
struct VersionedStore {
    // Declared before the context, so the context is destroyed first.
    std::shared_ptr<store::ObjectStore> store;
    std::unique_ptr<store::ObjectContext> context;

    store::ManagedObject*
    insert(const char* entity,
           std::initializer_list<std::pair<const char16_t*, QVariant>> values = {}) {
        store::ManagedObject* o = context->insert(QString::fromLatin1(entity));
        for (const auto& [key, value] : values)
            o->setValue(key, value);
        return o;
    }
    void save() {
        // A failed save ends this function but not the test that called it; the failure is still
        // recorded.
        const Status saved = context->save();
        ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    }
    QList<store::ManagedObject*> all(const char* entity) {
        auto found = context->fetch(QString::fromLatin1(entity));
        // Not a fatal assertion, since those need a function that returns void. After a failed
        // fetch the list is empty.
        EXPECT_TRUE(found.ok()) << entity;
        return found.ok() ? *found : QList<store::ManagedObject*>();
    }
    // With several objects the check fails but the first is still returned; with none the result
    // is null, so a caller must be ready for that.
    store::ManagedObject* only(const char* entity) {
        QList<store::ManagedObject*> objects = all(entity);
        EXPECT_EQ(objects.size(), 1) << entity;
        return objects.isEmpty() ? nullptr : objects.first();
    }
};

// A store file in a temporary folder, made with an earlier model and converted by the chain.
class MigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // openAs looks models up by version, so they have to be registered first. A derived
        // fixture with its own SetUp must call this one.
        model::registerModels();
        model::registerEarlierScriptsModels();
        storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    }

    // Makes (or opens again) the store with the named model and no entity classes.
    VersionedStore openAs(const QString& version, const QString& path = {}) {
        const QString file = path.isEmpty() ? storePath : path;
        auto model = store::ModelRegistry::model(version);
        EXPECT_TRUE(model.ok()) << version.toStdString();
        if (!model.ok()) return {};
        auto opened = store::ObjectStore::open(file, *model, store::OpenMode::ReadWriteCreate);
        // The message is built just when the check fails, so error() is not asked of a result that
        // succeeded.
        EXPECT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        if (!opened.ok()) return {};
        auto context = store::ObjectContext::create(*opened);
        EXPECT_TRUE(context.ok());
        return {*opened, context.ok() ? std::move(context).value() : nullptr};
    }

    // The converted store, opened as the program opens it: the current model with its classes.
    VersionedStore openCurrent() {
        auto opened = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadOnly);
        EXPECT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        if (!opened.ok()) return {};
        auto context = store::ObjectContext::create(*opened);
        EXPECT_TRUE(context.ok());
        return {*opened, context.ok() ? std::move(context).value() : nullptr};
    }

    // Through the seam start-up hands the store to.
    Status migrate(const QString& fromVersion) {
        // Assigning to the chain type makes the build fail if runChain no longer fits what
        // start-up expects. Each run adds to the same progress object.
        const app::StoreMigrationChain chain = &app::UpdateScripts::runChain;
        return chain(storePath, fromVersion, progress);
    }
    void migrateOrFail(const QString& fromVersion) {
        const Status done = migrate(fromVersion);
        ASSERT_TRUE(done.ok()) << done.error().toString().toStdString();
    }

    // Returns the version stamp, "none" if the metadata has no such key, or "unreadable" if it
    // can't be read, so a comparison shows which case occurred.
    static QString stampOf(const QString& path) {
        auto metadata = store::ObjectStore::readMetadata(path);
        return metadata.ok() ? metadata->value(store::kStoreVersionKey, QStringLiteral("none"))
                             : QStringLiteral("unreadable");
    }
    // A file that can't be opened gives the same empty result as an empty file, so check that the
    // contents are not empty before comparing two of them.
    static QByteArray contentsOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The version is added after the whole file name: "5" gives a path ending in
    // "Vorn6Pro.vorndata-5".
    QString keptPath(const char* version) const {
        return storePath + QLatin1Char('-') + QLatin1String(version);
    }

    // Sorts its own copy of the list. Objects with equal order values may come out in any
    // sequence, so tests should give them distinct ones.
    static QList<store::ManagedObject*> byOrder(QList<store::ManagedObject*> objects) {
        std::sort(objects.begin(), objects.end(), [](auto* a, auto* b) {
            return a->value(u"order").toDouble() < b->value(u"order").toDouble();
        });
        return objects;
    }

    TempDir dir;
    QString storePath;
    RecordedProgress progress;
};

} // namespace vorn::test
