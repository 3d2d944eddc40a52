#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include "support/Programs.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// The engine program carries out a recorded shut-down as it exits, after its run.
TEST(PostponedPowerProgramTest, TheEngineShutsDownAfterItsRunHasEnded) {
    test::TempDir dir;
    const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    {
        // Store and context live only in this block, so this process has let go of them before the
        // engine opens the same path.
        auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWriteCreate)
                         .value();
        auto context = store::ObjectContext::create(store).value();
        store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
        script->setValue(u"name", QStringLiteral("Photos"));
        store::ManagedObject* settings = context->insert(QStringLiteral("Settings"));
        script->setToOne(u"settings", settings);
        store::ManagedObject* power = context->insert(QStringLiteral("PowerAction"));
        power->setValue(u"kind", 0);
        // The action hangs on the script's settings: script, settings, afterActions, power.
        settings->addToMany(u"afterActions", power);
        ASSERT_TRUE(context->save().ok());
    }

    // A systemctl that notes its arguments.
    test::TempDir tools;
    const QString calls = tools.filePath(QStringLiteral("calls"));
    const QString systemctl = tools.writeFile(
        QStringLiteral("systemctl"), "#!/bin/sh\necho \"$*\" >> '" + calls.toUtf8() + "'\n");
    QFile::setPermissions(systemctl, QFile::permissions(systemctl) | QFile::ExeOwner);
    ToolOptions options;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the engine at the folder holding the script above instead of the system's own tools.
    environment.insert(QStringLiteral("VORN_TOOL_DIR"), tools.path());
    options.environment = environment;

    const ToolResult result = test::runBuiltProgram(QStringLiteral("vorn-engine"),
                                                    {storePath, QStringLiteral("Photos")}, options);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();

    QFile recorded(calls);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "systemctl was not called";
    // The script appends, so a second call would add a line and fail this comparison.
    EXPECT_EQ(recorded.readAll(), "poweroff\n");

    auto reader = store::ObjectContext::create(
                      store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadOnly)
                          .value())
                      .value();
    const auto records = reader->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records.first()->value(u"endTime").toDateTime().isValid());
}

} // namespace
