/*
 * Describes the application, the system and the stored scripts as key and value entries and puts
 * them into the query of the feed's address. baseProfileInfo gives the starting list,
 * updaterCustomizeProfileInfo changes it in place and adds entries for each batch or run script,
 * and addressWithProfile encodes a list into a URL. Roots and rules are reduced to the names of
 * their kinds by two recursive functions. The order of members is fixed by sorting, so keys and
 * nested texts follow the scripts' own order.
 */
#include "app/updates/UsageProfile.h"

#include "app/base/ApplicationIdentity.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"

#include <QDateTime>
#include <QSysInfo>
#include <QUrlQuery>

#include <algorithm>

namespace vorn::app {

namespace {

using store::ManagedObject;

const QString kProfileAppName = QStringLiteral("Vorn Professional");

// Printed from a double without needless decimals: an order of 2 gives "2", 1.5 gives "1.5".
QString orderText(const ManagedObject* member) {
    return QString::number(member->value(u"order").toDouble());
}

int flag(const QVariant& value) {
    return value.toBool() ? 1 : 0;
}

// Root is tested first, so a process that itself runs as root reports "root" and not "self". A
// value that isn't a number reads as 0 and gives "root" too.
QString runAsUserText(const QVariant& runAsUser, uid_t effectiveUser) {
    const qint64 uid = runAsUser.toLongLong();
    if (uid == 0) return QStringLiteral("root");
    if (uid == qint64(effectiveUser)) return QStringLiteral("self");
    return QStringLiteral("other");
}

// The mean of the pauses between one run's end and the next run's start.
std::optional<double> averageRunInterval(const ManagedObject& script) {
    // Sorted by start time, because the pauses make sense only between neighbouring runs.
    QList<ManagedObject*> runs = script.toMany(u"runLogs");
    std::stable_sort(runs.begin(), runs.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return a->value(u"startTime").toDateTime() < b->value(u"startTime").toDateTime();
    });
    double total = 0;
    int pairs = 0;
    for (qsizetype i = 1; i < runs.size(); ++i) {
        const QDateTime previousEnd = runs.at(i - 1)->value(u"endTime").toDateTime();
        const QDateTime start = runs.at(i)->value(u"startTime").toDateTime();
        // A pair that lacks either time is left out of both the sum and the count, so it doesn't
        // pull the mean down.
        if (!previousEnd.isValid() || !start.isValid()) continue;
        // In seconds. Runs from 10:00 to 10:05, 11:05 to 11:10 and from 12:40 on have pauses of
        // 3600 and 5400, a mean of 4500. A run that starts before the previous one ends counts as
        // negative.
        total += double(previousEnd.msecsTo(start)) / 1000.0;
        ++pairs;
    }
    // With fewer than two usable runs there is no mean, and the caller then leaves the entry out.
    if (pairs == 0) return std::nullopt;
    return total / pairs;
}

// Keys are the script's prefix plus a name: a RunScript at index 1 with a root of order 0 gives
// "RunScript1Root0".
void addRunScript(QList<ProfileEntry>& entries, const QString& prefix, const ManagedObject& script,
                  uid_t effectiveUser) {
    const auto add = [&](const QString& key, const QVariant& value) {
        entries << profileEntry(prefix + key, value);
    };
    const ManagedObject* settings = script.toOne(u"settings");
    for (const ManagedObject* root : store::ordered::sortedMembers(&script, u"roots"))
        add(QStringLiteral("Root") + orderText(root), rootTypeStringForRoot(root));
    // Comes after the roots, so a script without settings still reports those.
    if (!settings) return;

    if (settings->value(u"archivingEnabled").toBool()) {
        // A script whose archiving is on before an archive root was chosen has no archive kind.
        if (const ManagedObject* archive = script.toOne(u"archive"))
            add(QStringLiteral("RootArchive"), rootTypeStringForRoot(archive));
        add(QStringLiteral("ArchiveMode"), settings->value(u"archiveMode").toInt());
        add(QStringLiteral("ArchiveCompress"), flag(settings->value(u"compressArchive")));
        if (settings->value(u"deleteOldArchiveFolders").toBool())
            add(QStringLiteral("ArchiveDeleteOldDays"),
                settings->value(u"deleteOldArchiveFoldersDays").toInt());
    }
    // A master root makes the script a backup. That decides which settings are reported below:
    // extra files and newer destination items for a backup, deletions and two further safeguards
    // for a sync.
    const bool backup = script.toOne(u"masterRoot") != nullptr;
    add(QStringLiteral("Type"), backup ? QStringLiteral("backup") : QStringLiteral("sync"));
    if (backup) {
        add(QStringLiteral("ExtraFiles"), settings->value(u"extraFilesHandling").toInt());
        add(QStringLiteral("SGDestNewer"), settings->value(u"sgDestNewer").toInt());
    } else {
        add(QStringLiteral("SyncDels"), flag(settings->value(u"synchronizeDeletions")));
        add(QStringLiteral("SGModAndDeleted"), settings->value(u"sgModAndDeleted").toInt());
    }
    add(QStringLiteral("SGMultMods"), settings->value(u"sgMultMods").toInt());
    if (!backup)
        add(QStringLiteral("SGNewDifferentMods"), settings->value(u"sgNewDifferentMods").toInt());
    add(QStringLiteral("RunAsUser"), runAsUserText(settings->value(u"runAsUser"), effectiveUser));
    for (const ManagedObject* rule : store::ordered::sortedMembers(settings, u"rules"))
        add(QStringLiteral("Rule") + orderText(rule),
            ruleTypeStringForRuleCriterion(rule->toOne(u"decisionTree")));
    // Only whether a password is stored is reported, as 1 or 0; the data itself never enters an
    // entry.
    const QVariant password = settings->value(u"encryptionPWData");
    add(QStringLiteral("UsesEncryption"), password.isValid() && !password.isNull() ? 1 : 0);
    if (const std::optional<double> interval = averageRunInterval(script))
        add(QStringLiteral("AvgRunInterval"), *interval);
}

} // namespace

ProfileEntry profileEntry(const QString& key, const QVariant& value) {
    return {key, key, value, value};
}

// The architecture is that of the processor the application runs on, which can differ from the one
// it was built for.
QList<ProfileEntry> baseProfileInfo() {
    return {profileEntry(QStringLiteral("appName"), kApplicationName),
            profileEntry(QStringLiteral("appVersion"), kApplicationVersion),
            profileEntry(QStringLiteral("osName"), QSysInfo::productType()),
            profileEntry(QStringLiteral("osVersion"), QSysInfo::productVersion()),
            profileEntry(QStringLiteral("cpuArch"), QSysInfo::currentCpuArchitecture())};
}

void updaterCustomizeProfileInfo(QList<ProfileEntry>& entries, store::ObjectContext& context,
                                 uid_t effectiveUser) {
    const auto appName = std::find_if(entries.begin(), entries.end(), [](const ProfileEntry& e) {
        return e.key == QLatin1String("appName");
    });
    // The entry is rebuilt whole, so that each of its fields carries the new name. A list without
    // an "appName" entry gets none.
    if (appName != entries.end()) *appName = profileEntry(appName->key, kProfileAppName);

    auto scripts = context.fetch(QStringLiteral("Script"), {}, {{QStringLiteral("order")}});
    // The profile is optional detail: when the scripts can't be read or there are none, the
    // entries so far stand and no error is reported.
    if (!scripts || scripts->isEmpty()) return;
    for (qsizetype i = 0; i < scripts->size(); ++i) {
        const ManagedObject& script = *scripts->at(i);
        // The number is the position in the sorted list, not the stored order, so prefixes stay
        // distinct even if two scripts have the same order.
        const QString prefix = script.entityName() + QString::number(i);
        if (script.isKindOf(u"BatchScript"))
            entries << profileEntry(prefix + QStringLiteral("NumSubscripts"),
                                    script.toManyCount(u"scripts"));
        else if (script.isKindOf(u"RunScript"))
            addRunScript(entries, prefix, script, effectiveUser);
    }
}

// Works from the outside in: a volume with a UUID that contains a path root gives "voluuid+path".
// An itemized root adds no name of its own, so one holding two path roots gives "path,path". Only
// the scheme of a network address is used, not its host or path. A null root gives an empty text.
QString rootTypeStringForRoot(const ManagedObject* root) {
    if (!root) return {};
    QStringList contained;
    for (const ManagedObject* member : store::ordered::sortedMembers(root, u"containedRoots"))
        contained << rootTypeStringForRoot(member);
    const QString inner = contained.join(QLatin1Char(','));
    const QString& entity = root->entityName();
    if (entity == QLatin1String("ItemizedRoot")) return inner;

    QString kind;
    if (entity == QLatin1String("VolumeRoot"))
        kind = root->value(u"volumeUUID").toString().isEmpty() ? QStringLiteral("volnouuid")
                                                               : QStringLiteral("voluuid");
    else if (entity == QLatin1String("NetworkVolumeRoot"))
        kind = QUrl(root->value(u"urlString").toString()).scheme();
    else if (entity == QLatin1String("DiskImageRoot"))
        kind = QStringLiteral("dmg");
    else if (entity == QLatin1String("PathRoot"))
        kind = QStringLiteral("path");
    if (contained.isEmpty()) return kind;
    return kind + QLatin1Char('+') + inner;
}

// A group lists its members in brackets, as in
// "ANDRuleCriterion(PathRuleCriterion,RelPathRuleCriterion)"; one without members gives just its
// name. A rule without a decision tree arrives here as null and gets an empty text.
QString ruleTypeStringForRuleCriterion(const ManagedObject* criterion) {
    if (!criterion) return {};
    QStringList members;
    for (const ManagedObject* member : store::ordered::sortedMembers(criterion, u"criteria"))
        members << ruleTypeStringForRuleCriterion(member);
    if (members.isEmpty()) return criterion->entityName();
    return criterion->entityName() + QLatin1Char('(') + members.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

QUrl addressWithProfile(const QUrl& feed, const QList<ProfileEntry>& entries) {
    // Starts from the feed's own query, so parameters already in the address are kept and the
    // entries follow them.
    QUrlQuery query(feed);
    for (const ProfileEntry& entry : entries)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(entry.key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(entry.value.toString())));
    QUrl address = feed;
    address.setQuery(query);
    return address;
}

} // namespace vorn::app
