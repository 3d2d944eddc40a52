/*
 * Launches the window the schedule tests run in and fills its store with rules and volume roots.
 * SetUp runs first, since launchWindow receives the panes and the rule class callback, and the
 * insert helpers work on the store's context. The remaining helpers are static and touch no
 * fixture state.
 */
#include "ScheduleTestSupport.h"

#include "core/model/Settings.h"
#include "core/store/Model.h"
#include "core/store/ObjectContext.h"
#include "core/util/UniqueID.h"
#include "daemon/schedules/ScheduleClasses.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {

void ScheduleFixture::SetUp() {
    MainWindowFixture::SetUp();
    app::ApplicationParts parts;
    parts.setEntityClasses = [](store::Model& model) { schedules::setScheduleRuleClasses(model); };
    parts.panes.scripts = &editor::makeScriptsPane;
    parts.panes.schedule = &editor::makeSchedulePane;
    launchWindow(std::move(parts));
}

store::ManagedObject* ScheduleFixture::addRule(model::Script& script, const QString& entity) {
    store::ManagedObject* rule = context().insert(entity);
    model::Settings* settings = script.settings();
    // The count is read before the rule joins, so the first rule gets order 0 and the third gets
    // 2.
    rule->setValue(u"order", settings->toManyCount(u"scheduleRules"));
    settings->addToMany(u"scheduleRules", rule);
    return rule;
}

model::VolumeRoot* ScheduleFixture::addVolumeRoot(model::Script& script, const QString& mountPoint,
                                                  store::ManagedObject* list) {
    auto* volume = context().insertAs<model::VolumeRoot>(QStringLiteral("VolumeRoot"));
    volume->setValue(u"volumeUUID", newUniqueID());
    volume->setValue(u"lastSeenFSPath", mountPoint);
    store::ManagedObject* folder = context().insert(QStringLiteral("PathRoot"));
    folder->setValue(u"path", QStringLiteral("Documents"));
    // Only the volume joins the owner's roots; the folder hangs off it by containedByRoot, with a
    // path that has no leading slash.
    folder->setToOne(u"containedByRoot", volume);
    store::ManagedObject* owner = list ? list : static_cast<store::ManagedObject*>(&script);
    const QString key = list ? QStringLiteral("containedRoots") : QStringLiteral("roots");
    // Counted in the owner chosen above, so a list's first member gets 0 however many roots the
    // script has.
    volume->setValue(u"order", owner->toManyCount(key));
    owner->addToMany(key, volume);
    return volume;
}

bool ScheduleFixture::isBetween(const QDateTime& date, const QDateTime& before,
                                const QDateTime& after) {
    // A second of slack on each side lets a date stored in whole seconds pass: 08:00:00 is
    // accepted for a before of 08:00:00.700.
    return date.isValid() && date >= before.addSecs(-1) && date <= after.addSecs(1);
}

void ScheduleFixture::saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    // A failed ASSERT leaves only this function, so the calling test carries on, marked as failed.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

} // namespace vorn::test
