/*
 * Answers what a synchronisation or backup script needs around a run: its roots, the volumes that
 * can start it, its catalog file, and the clearing of old archive subfolders. Roots and settings
 * are read afresh on each call; the catalog path alone is kept once worked out. Catalog failures
 * are returned to the caller, while the archive clearing logs a failed removal and goes on with
 * the next entry.
 */
#include "core/model/RunScript.h"

#include "core/model/Root.h"
#include "core/model/Settings.h"
#include "core/model/StoreFolders.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OrderedMembers.h"
#include "core/util/Log.h"
#include "core/util/UniqueID.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::model {

QList<Root*> RunScript::rootsArray() const {
    QList<Root*> roots;
    for (store::ManagedObject* o : store::ordered::sortedMembers(this, u"roots"))
        if (auto* r = dynamic_cast<Root*>(o)) roots.append(r);
    return roots;
}

Root* RunScript::masterRoot() const {
    return toOneAs<Root>(u"masterRoot");
}
Root* RunScript::archive() const {
    return toOneAs<Root>(u"archive");
}

// Walks the script's roots and the roots contained in them, collecting the volume of each that has
// autorunOnMount set and a volumeUUID that isn't empty. When there is no such volume the answer is
// none, not an empty set.
std::optional<QSet<QString>> RunScript::volumesNeededForAutostart() const {
    QSet<QString> volumes;
    QSet<const Root*> visited;
    QList<Root*> pending = rootsArray();
    while (!pending.isEmpty()) {
        Root* root = pending.takeLast();
        // A root reachable twice, or through itself, is handled once, so the walk ends.
        if (!root || visited.contains(root)) continue;
        visited.insert(root);
        // A root that lacks either attribute adds no volume, but its contained roots are still
        // walked.
        if (root->hasAttribute(u"volumeUUID") && root->hasAttribute(u"autorunOnMount")) {
            const QString uuid = root->value(u"volumeUUID").toString();
            if (!uuid.isEmpty() && root->value(u"autorunOnMount").toBool()) volumes.insert(uuid);
        }
        pending.append(root->toManyAs<Root>(u"containedRoots"));
    }
    if (volumes.isEmpty()) return std::nullopt;
    return volumes;
}

Result<QString> RunScript::catalogStoragePath() {
    if (!catalogStoragePath_.isEmpty()) return catalogStoragePath_;
    const QString id = uuid();
    if (!isCanonicalUuid(id))
        return Error::vorn(1, QStringLiteral("B6E21F48-0C7D-4A93-9E25-7D4F1A8C3B50"),
                           QStringLiteral("The script's identifier can't name a catalog file"))
            .with(QStringLiteral("uuid"), id);
    if (!context() || !context()->store())
        return Error::vorn(2, QStringLiteral("4C8A3E17-B2D5-4F60-A9E1-3D7B5C2F8E46"),
                           QStringLiteral("The script belongs to no store"));

    const Result<QString> folder =
        privateFolderBesideStore(context()->store()->path(), QStringLiteral("Catalogs"),
                                 QStringLiteral("E7A40D2B-6F18-4C35-B9D0-2A5E8C1F7B93"));
    if (!folder) return folder.error();
    catalogStoragePath_ = folder.value() + QLatin1Char('/') + id;
    return catalogStoragePath_;
}

Status RunScript::clearCatalog() {
    auto path = catalogStoragePath();
    if (!path) return path.error();
    if (unlink(QFile::encodeName(path.value()).constData()) != 0 && errno != ENOENT)
        return Error::fromErrno(QStringLiteral("1F93C6A0-58E2-4B7D-8C14-E6A29D0B5F37"),
                                QStringLiteral("Couldn't delete catalog"));
    return {};
}

// Without settings no catalog is needed. An sgMultMods of 100 needs one for both kinds of script;
// beyond that, a backup depends on two settings and a two-way synchronisation on three others.
bool RunScript::needCatalog() const {
    const Settings* s = settings();
    if (!s) return false;
    if (s->sgMultMods() == 100) return true;
    if (masterRoot()) return s->extraFilesHandling() == 1 || s->sgDestNewer() == 100;
    return s->synchronizeDeletions() || s->sgModAndDeleted() == 100 ||
           s->sgNewDifferentMods() == 100;
}

bool isArchiveFolderName(const QString& name) {
    QStringView rest(name);
    // "2023-01-05.zip" is judged by "2023-01-05" and passes; ".zip" alone leaves nothing and is
    // refused. The suffix is matched in lower case only.
    if (rest.endsWith(u".zip")) rest.chop(4);
    if (rest.isEmpty()) return false;
    for (const QChar c : rest)
        if (!(c >= u'0' && c <= u'9') && c != u'-' && c != u'.' && c != u' ') return false;
    return true;
}

void RunScript::deleteOldArchives() const {
    deleteOldArchives(QDateTime::currentDateTime());
}

void RunScript::deleteOldArchives(const QDateTime& now) const {
    Root* root = archive();
    // Goes down through the first contained root at each level; the innermost root's path is the
    // folder that is cleared.
    while (root) {
        const QList<Root*> contained = root->toManyAs<Root>(u"containedRoots");
        if (contained.isEmpty()) break;
        root = contained.first();
    }
    if (!root || root->localFSPath().isEmpty()) return;
    const QString folder = root->localFSPath();

    // Midnight by the calendar, not now minus 24-hour days: a daylight-saving change must not
    // shift the cut-off by an hour.
    const int days = settings() ? settings()->deleteOldArchiveFoldersDays() : 0;
    const QDateTime local = now.toLocalTime();
    // With 7 days and a now of 10 March 15:00, the cut-off is 3 March 00:00: an item modified at
    // that moment stays, one modified a second earlier goes.
    const QDateTime cutOff = QDateTime(local.date().addDays(-days), QTime(0, 0), Qt::LocalTime);
    logMessage(QStringLiteral("Removing items in archive folder older than %1")
                   .arg(cutOff.toString(Qt::ISODate)));

    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        struct stat st;
        // lstat doesn't follow links, so a symbolic link counts as neither folder nor regular file
        // and is left alone, whatever it points to.
        if (lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &st) != 0) continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (!isFolder && !S_ISREG(st.st_mode)) continue;
        // The name must fit as well as the age: a folder called "Photos" stays however old it is.
        if (!isArchiveFolderName(entry.fileName())) continue;
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        if (modified >= cutOff) continue;
        const bool removed = isFolder ? QDir(entry.absoluteFilePath()).removeRecursively()
                                      : QFile::remove(entry.absoluteFilePath());
        logMessage((removed ? QStringLiteral("Removed archive subfolder %1")
                            : QStringLiteral("Couldn't remove archive subfolder %1"))
                       .arg(entry.absoluteFilePath()));
    }
}

} // namespace vorn::model
