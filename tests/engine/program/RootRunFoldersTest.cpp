#include "core/auth/AuthFile.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include "support/Programs.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;

namespace {

constexpr uid_t kNobody = 65534;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

// A user with run-as-root rights points "Runs" and "Catalogs" beside their store at root-only
// folders, hoping the root run makes its files there.
TEST(RootRunFolders, LinkedFoldersBesideTheStoreFailTheRunAndGetNothing) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir home;
    test::TempDir rootOnlyRuns;
    test::TempDir rootOnlyCatalogs;
    ASSERT_EQ(::chmod(native(home.path()).constData(), 0755), 0);
    const QString storeFolder = home.makeFolder(QStringLiteral("Vorn"));
    const QString storePath = storeFolder + QStringLiteral("/Vorn6Pro.vorndata");
    {
        auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWriteCreate)
                         .value();
        auto context = store::ObjectContext::create(store).value();
        store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
        script->setValue(u"name", QStringLiteral("Photos"));
        script->setToOne(u"settings", context->insert(QStringLiteral("Settings")));
        ASSERT_TRUE(context->save().ok());
    }
    for (const QString& path : {storeFolder, storePath})
        ASSERT_EQ(::chown(native(path).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::symlink(native(rootOnlyRuns.path()).constData(),
                        native(storeFolder + QStringLiteral("/Runs")).constData()),
              0);
    ASSERT_EQ(::symlink(native(rootOnlyCatalogs.path()).constData(),
                        native(storeFolder + QStringLiteral("/Catalogs")).constData()),
              0);
    ASSERT_TRUE(auth::setUserHasAuth(QStringLiteral("nobody"), true).ok());

    const ToolResult run =
        test::runBuiltProgram(QStringLiteral("vorn-engine"), {storePath, QStringLiteral("Photos")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    EXPECT_TRUE(QDir(rootOnlyRuns.path()).isEmpty());
    EXPECT_TRUE(QDir(rootOnlyCatalogs.path()).isEmpty());
    EXPECT_TRUE(QFileInfo(storeFolder + QStringLiteral("/Runs")).isSymLink());
    auto reader = store::ObjectContext::create(
                      store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadOnly)
                          .value())
                      .value();
    const auto records = reader->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(records.size(), 1);
    EXPECT_NE(records.first()->value(u"result").toInt(), 0);
}
