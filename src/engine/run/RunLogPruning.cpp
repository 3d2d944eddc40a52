/*
 * Prunes stored run records in two passes, first by age across the whole store, then by count for
 * one script. Both passes share the filter that protects the current record, live runs and records
 * already deleted. Each removal takes the files from disk first and then deletes the record in its
 * context. Nothing here saves that context.
 */
#include "engine/run/RunLogPruning.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/RunLog.h"
#include "core/model/Script.h"
#include "core/store/FetchRequest.h"
#include "core/store/ObjectContext.h"
#include "core/util/Log.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cerrno>
#include <csignal>

namespace vorn::engine {

namespace {

// A record still in progress whose engine process is alive belongs to a run going on now.
bool belongsToLiveRun(const model::AbstractRunLog& record) {
    // An end time settles the matter before the pid is looked at, since the pid of a finished run
    // may by now belong to another process.
    if (record.result() != 3 || record.endTime().isValid()) return false;
    const qint32 pid = record.value(u"enginePID").toInt();
    // kill() takes 0 or a negative pid as a process group or more, so a missing pid, which reads
    // as 0, counts as not live.
    if (pid <= 0) return false;
    // Signal 0 only tests whether the process exists; EPERM means that it does, under another
    // user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Kinds of record other than RunLog pass through untouched. A failure is only logged, so the
// record is deleted even when its files stay behind.
void removeFilesOf(model::AbstractRunLog& record) {
    if (auto* withFiles = dynamic_cast<model::RunLog*>(&record))
        if (const Status removed = withFiles->removeFiles(); !removed.ok())
            logMessage(QStringLiteral("Couldn't remove the files of run %1: %2")
                           .arg(record.uuid(), removed.error().toString()));
}

QList<model::AbstractRunLog*> asRunLogs(const QList<store::ManagedObject*>& objects) {
    QList<model::AbstractRunLog*> logs;
    for (store::ManagedObject* o : objects)
        if (auto* log = dynamic_cast<model::AbstractRunLog*>(o)) logs.append(log);
    return logs;
}

} // namespace

void removeRunRecord(model::AbstractRunLog& record) {
    // Deleting a batch record deletes its members' records too: their files must go with them.
    if (record.entity().hasRelationship(u"scriptRuns"))
        for (model::AbstractRunLog* member : record.toManyAs<model::AbstractRunLog>(u"scriptRuns"))
            removeFilesOf(*member);
    removeFilesOf(record);
    record.context()->deleteObject(&record);
}

void pruneOldRunLogs(model::Script& script) {
    store::ObjectContext* context = script.context();
    if (!context) return;
    auto preferences = context->fetch(QStringLiteral("UserPreferences"));
    if (!preferences.ok() || preferences->isEmpty()) return;
    const store::ManagedObject* prefs = preferences->first();
    const model::AbstractRunLog* current = script.currentRunLog();
    const QString deletingText = QCoreApplication::translate("Script", "Deleting old logs");

    // The isDeleted test is needed because removing a batch record also deletes its members, which
    // may come later in the same list.
    auto removable = [&](model::AbstractRunLog* log) {
        return log != current && !log->isDeleted() && !belongsToLiveRun(*log);
    };

    if (prefs->value(u"deleteOldRuns").toBool()) {
        script.setCurrentItemPath(deletingText);
        // With maxRunAge 30, records started more than 30 days before now qualify, whichever
        // script they belong to.
        const QDateTime cutOff =
            QDateTime::currentDateTime().addDays(-prefs->value(u"maxRunAge").toInt());
        auto old = context->fetch(QStringLiteral("AbstractRunLog"),
                                  store::Predicate::less(QStringLiteral("startTime"), cutOff));
        if (old.ok())
            for (model::AbstractRunLog* log : asRunLogs(*old))
                if (removable(log)) removeRunRecord(*log);
    }
    if (prefs->value(u"deleteExcessRuns").toBool()) {
        script.setCurrentItemPath(deletingText);
        store::FetchRequest request{.entityName = QStringLiteral("AbstractRunLog"),
                                    .predicate = store::Predicate::equals(
                                        QStringLiteral("parentScript"),
                                        QVariant::fromValue<store::ManagedObject*>(&script)),
                                    .sort = {{QStringLiteral("startTime"), false}}};
        auto mine = context->fetch(request);
        // A negative count becomes 0, which keeps the index below in range. With 5 to keep and
        // eight records, newest first, indexes 5, 6 and 7 are tried; a protected one among them
        // stays, and no newer record goes in its place.
        const int keep = std::max(0, prefs->value(u"maxRunCount").toInt());
        if (mine.ok()) {
            const QList<model::AbstractRunLog*> logs = asRunLogs(*mine);
            for (int i = keep; i < logs.size(); ++i)
                if (removable(logs[i])) removeRunRecord(*logs[i]);
        }
    }
    script.setCurrentItemPath(QString());
}

} // namespace vorn::engine
