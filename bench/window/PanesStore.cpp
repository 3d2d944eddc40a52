/*
 * Builds a store of scripts and their past runs for the benchmarks, or takes up one that an
 * earlier start left beside the program. The constructor looks for a file named after the model
 * and the two counts, and writes one only when there is none. The data depends on the indexes
 * alone, apart from the fresh unique ids, so two stores of the same counts hold the same spread of
 * results.
 */
#include "window/PanesStore.h"

#include "BesideSelf.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/ModelNames.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/UniqueID.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace vorn::bench {

namespace {

store::ManagedObject* folderRoot(store::ObjectContext& context, const QString& path, int order) {
    store::ManagedObject* root = context.insert(QStringLiteral("PathRoot"));
    root->setValue(u"path", path);
    root->setValue(u"order", order);
    return root;
}

// Mondays to Fridays at 02:30.
store::ManagedObject* weeklyRule(store::ObjectContext& context) {
    store::ManagedObject* rule = context.insert(QStringLiteral("ProWeeklySchedule"));
    rule->setValue(u"order", 0);
    // One bit a day: bits 1 to 5 are set for Monday to Friday, bits 0 and 6 are clear.
    rule->setValue(u"days", 0b0111110);
    store::ManagedObject* time = context.insert(QStringLiteral("ScheduleTime"));
    time->setValue(u"hour", 2);
    time->setValue(u"minute", 30);
    rule->addToMany(u"times", time);
    return rule;
}

// The remainders spread the results independently of each other. Index 99 gets 3 warnings and 1
// error yet completes, index 249 fails without either, and index 499 has all three.
void addRun(store::ObjectContext& context, store::ManagedObject& script, int index) {
    store::ManagedObject* run = context.insert(QStringLiteral("RunLog"));
    // A minute past midnight, so that even run 0 starts after firstRunStart().
    const QDateTime start = PanesStore::firstRunStart().addDays(index).addSecs(60);
    run->setValue(u"uuid", newUniqueID());
    run->setValue(u"startTime", start);
    // Lasts 90 to 689 seconds; index 600 is back at 90.
    run->setValue(u"endTime", start.addSecs(90 + index % 600));
    run->setValue(u"result", index % 250 == 249 ? model::kRunResultFailed
                                                : model::kRunResultCompleted);
    run->setValue(u"numSuccesses", 100 + index % 900);
    run->setValue(u"numWarnings", index % 20 == 19 ? 3 : 0);
    run->setValue(u"numErrors", index % 100 == 99 ? 1 : 0);
    run->setValue(u"numEventsAreValid", true);
    run->setToOne(u"parentScript", &script);
}

// Everything is inserted into one context and saved once at the end. On false a half-made file may
// be left at the path, which the caller removes.
bool write(const QString& path, int scripts, int runs) {
    QFile::remove(path);
    auto store = store::ObjectStore::open(path, model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadWriteCreate);
    if (!store) return false;
    auto context = store::ObjectContext::create(store.value());
    if (!context) return false;
    store::ObjectContext& objects = *context.value();
    for (int s = 0; s < scripts; ++s) {
        store::ManagedObject* script = objects.insert(QStringLiteral("RunScript"));
        script->setValue(u"uuid", newUniqueID());
        // Padded to three digits, "Home folder 001" first, so that names sort as numbers do up to
        // 999.
        script->setValue(u"name", QStringLiteral("Home folder %1").arg(s + 1, 3, 10, QLatin1Char('0')));
        script->setValue(u"order", double(s));
        store::ManagedObject* settings = objects.insert(QStringLiteral("Settings"));
        settings->setValue(u"schedulingEnabled", true);
        settings->addToMany(u"scheduleRules", weeklyRule(objects));
        script->setToOne(u"settings", settings);
        // These paths are only data in the store; the folders aren't created here.
        const QString home = QStringLiteral("/home/user%1").arg(s + 1);
        script->setToMany(u"roots", {folderRoot(objects, home, 0),
                                     folderRoot(objects, QStringLiteral("/srv/backup") + home, 1)});
        for (int r = 0; r < runs; ++r)
            addRun(objects, *script, r);
    }
    // The version is written only after the objects are saved.
    return objects.save().ok() &&
           store.value()->setMetadataValue(store::kStoreVersionKey, model::kScriptsModelName).ok();
}

} // namespace

QDateTime PanesStore::firstRunStart() {
    // In UTC each added day is exactly 24 hours, whatever the machine's time zone.
    return QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
}

PanesStore::PanesStore(int scripts, int runs) {
    // The name tells stores apart by model name and counts only. After a change to what write()
    // puts in, delete the kept files, or the old contents go on being used.
    const QString kept = QString::fromStdString(besideSelf("window-panes-store")) +
                         QStringLiteral("/%1-%2x%3.vorndata")
                             .arg(model::kScriptsModelName)
                             .arg(scripts)
                             .arg(runs);
    if (QFileInfo::exists(kept)) {
        path_ = kept;
        return;
    }
    QDir().mkpath(QFileInfo(kept).path());
    // Written under another name first: a run stopped half way keeps nothing.
    const QString partial = kept + QStringLiteral(".partial");
    QElapsedTimer clock;
    clock.start();
    // QFile::rename doesn't replace an existing file, so a store that appeared meanwhile also ends
    // here, with the path left empty.
    if (!write(partial, scripts, runs) || !QFile::rename(partial, kept)) {
        QFile::remove(partial);
        return;
    }
    writeSeconds_ = double(clock.nsecsElapsed()) / 1e9;
    path_ = kept;
}

} // namespace vorn::bench
