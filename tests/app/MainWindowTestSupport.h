#pragma once

#include "AppTestSupport.h"

#include "app/base/ScriptsController.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWindow.h"
#include "app/window/StandardToolbar.h"
#include "core/model/Script.h"
#include "core/store/ObjectContext.h"

#include <QAction>

namespace vorn::test {

// The application launched over a store of its own, its run queue a stand-in the test sets.
class MainWindowFixture : public AppFixture {
protected:
    void launchWindow(app::ApplicationParts parts = {}) {
        ASSERT_TRUE(launch(std::move(parts)));
        delegate->setRunQueue(&queue);
        ASSERT_NE(delegate->mainWindow(), nullptr);
    }
    app::MainWindow& window() { return *delegate->mainWindow(); }
    app::ScriptsController& scripts() { return delegate->scripts(); }
    store::ObjectContext& context() { return *delegate->managedObjectContext(); }
    model::Script& firstScript() { return *scripts().arrangedObjects().constFirst(); }
    void select(model::Script& script) { scripts().setSelectedObjects({&script}); }
    QAction* menuItem(app::Command madeFor) {
        return delegate->commands()->menuItem(madeFor);
    }
    QAction* toolbarItem(const QString& identifier) {
        return delegate->toolbar()->item(identifier);
    }
    // The menus as they are when opened.
    void validate() { delegate->validateItems(); }

    StandInQueue queue;
};

} // namespace vorn::test
