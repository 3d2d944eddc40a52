#pragma once

#include "core/store/ManagedObject.h"
#include "core/store/Model.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace vorn::store::test {

// A small model shaped like the programs' own: an abstract script with two kinds, settings,
// roots with kinds and nesting, run logs with every attribute type, and a folder/item/note trio
// for the delete rules.
Model testModel();

// Classes the tests register: they count their hooks.
class TestScript : public ManagedObject {
public:
    QString uuid() const { return value(u"uuid").toString(); }
    QString name() const { return value(u"name").toString(); }
    int fetchWakeUps = 0;

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override { ++fetchWakeUps; }
};

class TestRunScript : public TestScript {};

// Reads its own nested roots while it wakes, as model code may: reads inside reads.
class TestRoot : public ManagedObject {
public:
    int containedAtWakeUp = -1;

protected:
    void awakeFromFetch() override { containedAtWakeUp = int(toMany(u"containedRoots").size()); }
};

// The model with the test classes set.
Model testModelWithClasses();

// A store file in a folder, and helpers to open contexts on it.
struct StoreFixture {
    explicit StoreFixture(const QString& path, const Model& model = testModelWithClasses(),
                          OpenMode mode = OpenMode::ReadWriteCreate, StoreOptions options = {});
    std::unique_ptr<ObjectContext> newContext() const;
    std::shared_ptr<ObjectStore> store;
};

// A test with a fresh store in a temporary folder and one context on it.
struct StoreTest : ::testing::Test {
    vorn::test::TempDir dir;
    QString path = dir.filePath(QStringLiteral("s.vorndata"));
    StoreFixture f{path};
    std::unique_ptr<ObjectContext> context = f.newContext();
};

// Runs the sqlite3 command on a file; its standard output, trimmed.
QString sqliteShell(const QString& path, const QString& sql);

} // namespace vorn::store::test
