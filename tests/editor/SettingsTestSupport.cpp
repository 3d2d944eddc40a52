/*
 * Drives the editor's settings pane in a shown main window, so that tests can act on it with the
 * mouse and read the outcome from the model, the store and the daemon calls the monitor recorded.
 * Every launch goes through launchAndShow, which takes its panes from parts and notes how many
 * forget requests there already were. Scripts are made in the window's own context and the list is
 * reloaded; show then selects one and brings the pane up to date. The counting helpers read
 * through a second context, so they see what was saved.
 */
#include "SettingsTestSupport.h"

#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OrderedMembers.h"
#include "editor/EditorPanes.h"
#include "widgets/KQSplitSubview.h"

#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>

namespace vorn::test {

void SettingsFixture::SetUp() {
    MainWindowFixture::SetUp();
    launchAndShow();
}

void SettingsFixture::relaunch() {
    ASSERT_EQ(delegate->applicationShouldTerminate(),
              app::VornStdAppDelegate::TerminateReply::Now);
    quitDelegate();
    launchAndShow();
}

void SettingsFixture::launchAndShow() {
    // parts is virtual and is called at each launch, so a derived fixture's panes are used again
    // after relaunch.
    launchWindow(parts());
    window().resize(1100, 900);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // Room for the settings' tables and wells.
    window().settingsSubview().setDimension(560);
    // Requests recorded up to here belong to the launch; newlyForgotten starts after them.
    forgottenSeen_ = int(monitor->argumentsOf(QStringLiteral("stopMonitoringRoots")).size());
}

app::ApplicationParts SettingsFixture::parts() {
    app::ApplicationParts parts;
    parts.panes.scripts = &editor::makeScriptsPane;
    parts.panes.settings = &editor::makeSettingsPane;
    return parts;
}

editor::SettingsView& SettingsFixture::view() {
    // The reference cast throws std::bad_cast if a fixture's parts supplied another kind of pane.
    return dynamic_cast<editor::SettingsView&>(window().settingsPane());
}

void SettingsFixture::show(model::Script& script) {
    select(script);
    delegate->showScriptsPane();
    view().updateSettingsForNewSelection();
}

model::RunScript* SettingsFixture::addRunScript(const QString& name,
                                                std::initializer_list<const char*> roots) {
    auto* script = context().insertAs<model::RunScript>(QStringLiteral("RunScript"));
    script->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
    script->setName(name);
    script->setValue(u"order", double(scripts().arrangedObjects().size()));
    int order = 0;
    for (const char* entity : roots) {
        // An empty name makes no root but still uses up its order: {"", "PathRoot"} gives a single
        // root, of order 1.
        if (*entity) {
            store::ManagedObject* root = context().insert(QString::fromLatin1(entity));
            root->setValue(u"order", double(order));
            script->addToMany(u"roots", root);
        }
        ++order;
    }
    delegate->reloadScripts();
    return script;
}

model::BatchScript* SettingsFixture::addBatchScript(const QString& name) {
    auto* batch = context().insertAs<model::BatchScript>(QStringLiteral("BatchScript"));
    batch->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
    batch->setName(name);
    batch->setValue(u"order", double(scripts().arrangedObjects().size()));
    delegate->reloadScripts();
    return batch;
}

model::Root* SettingsFixture::folderRoot(const QString& path) {
    // The root has no owner and no order yet; left unattached, it counts in ownerlessRoots.
    auto* root = context().insertAs<model::Root>(QStringLiteral("PathRoot"));
    root->setValue(u"path", path);
    return root;
}

model::Root* SettingsFixture::rootOfOrder(const model::RunScript& script, double order) {
    for (model::Root* root : script.rootsArray())
        if (root->order() == order) return root;
    return nullptr;
}

void SettingsFixture::finishAnimations() {
    // Paced from here: each step is one change of the clock's time.
    while (QVariantAnimation* clock = widgets::KQSplitSubview::runningAnimation())
        clock->setCurrentTime(clock->totalDuration());
    QCoreApplication::processEvents();
}

void SettingsFixture::click(QAbstractButton& button) {
    QTabWidget& tabs = view().settingsTabs();
    for (int index = 0; index < tabs.count(); ++index)
        if (tabs.widget(index)->isAncestorOf(&button)) tabs.setCurrentIndex(index);
    // Near the left edge, because a check box wider than its label ignores clicks in the empty
    // part.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button.height() / 2));
}

QStringList SettingsFixture::newlyForgotten() {
    const QStringList all = monitor->argumentsOf(QStringLiteral("stopMonitoringRoots"));
    // With 3 requests seen and 5 recorded this returns the last 2; a second call straight after
    // returns none.
    const QStringList fresh = all.mid(forgottenSeen_);
    forgottenSeen_ = int(all.size());
    return fresh;
}

QString SettingsFixture::leafUUIDs(const model::RunScript& script) {
    QStringList uuids;
    for (const model::Root* root : script.rootsArray())
        for (const model::Root* leaf : root->leafRoots())
            if (!uuids.contains(leaf->uuid())) uuids << leaf->uuid();
    uuids.sort();
    return uuids.join(QLatin1Char(','));
}

int SettingsFixture::storedCount(const QString& entity) {
    auto reader = store::ObjectContext::create(context().store());
    // Failure gives -1, which no test can mistake for an empty store.
    if (!reader.ok()) return -1;
    auto count = (*reader)->count(store::FetchRequest{entity});
    return count.ok() ? *count : -1;
}

int SettingsFixture::ownerlessRoots() {
    // The reader below sees only the store, so owners set in the window's context must be saved
    // first.
    if (!context().save().ok()) return -1;
    auto reader = store::ObjectContext::create(context().store());
    if (!reader.ok()) return -1;
    auto roots = (*reader)->fetch(QStringLiteral("Root"));
    if (!roots.ok()) return -1;
    int count = 0;
    for (const store::ManagedObject* root : *roots)
        if (!root->toOne(u"rootsOwner") && !root->toOne(u"masterRootOwner") &&
            !root->toOne(u"archiveOwner") && !root->toOne(u"containedByRoot"))
            ++count;
    return count;
}

void SettingsFixture::screenshot(QWidget& widget, const QString& name) {
    // Needs VORN_BUILD_DIR in the environment; the suffix of the name picks the image format.
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

} // namespace vorn::test
