/*
 * Gives root tests a script whose model knows the engine's root classes, with short ways to add a
 * folder root and reach its engine.
 */
#pragma once

#include "core/model/RootFixture.h"

#include "core/model/ItemizedRoot.h"
#include "core/model/PathRoot.h"
#include "engine/rootengines/EngineRoots.h"

namespace vorn::test {

// A script with the engine's root classes, as the engine opens it.
class EngineRootFixture : public RootFixture {
protected:
    // The classes are registered before the base sets up the script.
    void SetUp() override {
        engine::registerEngineRootClasses(model);
        RootFixture::SetUp();
    }

    // The root is returned unopened; the test opens it.
    model::PathRoot* folderRoot(const QString& relative) {
        auto* root = addRoot<model::PathRoot>("PathRoot");
        root->setPath(dir.makeFolder(relative));
        return root;
    }

    static engine::RootEngine& engineOf(model::Root* root) {
        engine::RootEngine* engine = engine::engineOf(root);
        EXPECT_NE(engine, nullptr);
        return *engine;
    }
};

} // namespace vorn::test
