#pragma once

#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include "support/Programs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vorn::test {

// A fresh script store file in a temporary folder, opened with the shared model classes
// (a test may set its own classes on the model before SetUp opens the store).
class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open() {
        storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        auto opened = store::ObjectStore::open(storePath, model, store::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        objectStore = opened.value();
        auto made = store::ObjectContext::create(objectStore);
        ASSERT_TRUE(made.ok()) << made.error().toString().toStdString();
        context = std::move(made).value();
    }

    template <typename T = store::ManagedObject> T* insert(const char* entity) {
        auto* object = dynamic_cast<T*>(context->insert(QString::fromLatin1(entity)));
        EXPECT_NE(object, nullptr) << entity;
        return object;
    }

    void save() {
        const Status saved = context->save();
        ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    }

    // The script's runs wait in their before-actions until a file appears at `gate`: the action
    // opens a program beside it (the engine runs it and waits) that polls for the file.
    void holdRunsAtStart(store::ManagedObject* script, const QString& gate) {
        const QString program = QFileInfo(gate).dir().filePath(QStringLiteral("wait-for-gate"));
        ASSERT_TRUE(writeShellScript(program, "while [ ! -e '" + gate.toLocal8Bit() +
                                                  "' ]; do sleep 0.05; done\n"));
        store::ManagedObject* action = insert("OpenFileAction");
        action->setValue(u"url", program);
        action->setValue(u"order", 0);
        script->toOne(u"settings")->addToMany(u"beforeActions", action);
        save();
    }

    TempDir dir;
    store::Model model = model::scriptsModelWithClasses();
    QString storePath;
    std::shared_ptr<store::ObjectStore> objectStore;
    std::unique_ptr<store::ObjectContext> context;
};

} // namespace vorn::test
