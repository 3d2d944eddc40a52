#include "core/model/RunScript.h"
#include "core/model/ScheduleRule.h"
#include "core/model/ScriptsModel.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "daemon/schedules/ScheduleClasses.h"
#include "support/TempDir.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

// A script store in a temporary folder with every schedule rule class.
struct ScheduleStore {
    ScheduleStore() {
        store::Model model = model::scriptsModelWithClasses();
        schedules::setScheduleRuleClasses(model);
        objectStore = store::ObjectStore::open(dir.filePath(QStringLiteral("bench.vorndata")),
                                               model, store::OpenMode::ReadWriteCreate)
                          .value();
        context = store::ObjectContext::create(objectStore).value();
    }
    model::ScheduleRule* rule(const char* entity,
                              std::initializer_list<QPair<const char*, QVariant>> values) {
        auto* made = dynamic_cast<model::ScheduleRule*>(context->insert(QLatin1String(entity)));
        for (const auto& [key, value] : values)
            made->setValue(QString::fromLatin1(key), value);
        return made;
    }

    test::TempDir dir;
    std::shared_ptr<store::ObjectStore> objectStore;
    std::unique_ptr<store::ObjectContext> context;
};

const QDateTime kAsked(QDate(2026, 3, 9), QTime(9, 30), Qt::LocalTime); // a Monday

void askRepeatedly(benchmark::State& state, const model::ScheduleRule& rule) {
    for (auto _ : state)
        benchmark::DoNotOptimize(rule.nextRunFromDate(kAsked));
}

} // namespace

// A weekly rule for Monday 09:00 asked just after it: the search looks a whole week ahead.
static void BM_WeeklyOneHourAWeek(benchmark::State& state) {
    ScheduleStore s;
    askRepeatedly(state, *s.rule("WeeklySchedule", {{"days", 2}, {"hours", 1u << 9}}));
}
BENCHMARK(BM_WeeklyOneHourAWeek);

// A monthly rule that started in 1900 and runs every 7 months: brought forward in one step.
static void BM_MonthlyStartedLongAgo(benchmark::State& state) {
    ScheduleStore s;
    askRepeatedly(state, *s.rule("MonthlySchedule", {{"days", 1u << 1},
                                                     {"hour", 9},
                                                     {"stride", 7},
                                                     {"startingYear", 1900},
                                                     {"startingMonth", 1}}));
}
BENCHMARK(BM_MonthlyStartedLongAgo);

// The worst monthly rule: day 30 of every February never comes, so every February up to the
// two-year horizon is looked at.
static void BM_MonthlyNeverMatching(benchmark::State& state) {
    ScheduleStore s;
    askRepeatedly(state, *s.rule("MonthlySchedule", {{"days", 1u << 30},
                                                     {"hour", 9},
                                                     {"stride", 12},
                                                     {"startingYear", 1970},
                                                     {"startingMonth", 2}}));
}
BENCHMARK(BM_MonthlyNeverMatching);

// What a scheduler pass asks: the next run of 1,000 scripts with a weekly and a monthly rule.
static void BM_NextScheduledRunOf1000Scripts(benchmark::State& state) {
    ScheduleStore s;
    QList<model::Script*> scripts;
    for (int i = 0; i < 1000; ++i) {
        auto* script = dynamic_cast<model::Script*>(s.context->insert(QStringLiteral("RunScript")));
        auto* settings = s.context->insert(QStringLiteral("Settings"));
        script->setToOne(u"settings", settings);
        settings->setValue(u"schedulingEnabled", true);
        settings->setValue(u"lastScheduleModification", kAsked.addSecs(i * 60));
        settings->addToMany(u"scheduleRules",
                            s.rule("WeeklySchedule", {{"days", 0x3E}, {"hours", 1u << (i % 24)}}));
        settings->addToMany(u"scheduleRules", s.rule("MonthlySchedule", {{"days", 1u << 15},
                                                                         {"hour", 22},
                                                                         {"stride", 1},
                                                                         {"startingYear", 2026},
                                                                         {"startingMonth", 1}}));
        scripts.append(script);
    }
    for (auto _ : state)
        for (const model::Script* script : scripts)
            benchmark::DoNotOptimize(script->nextScheduledRun());
}
BENCHMARK(BM_NextScheduledRunOf1000Scripts)->Unit(benchmark::kMillisecond);
