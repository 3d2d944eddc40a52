/*
 * Replaces roots that hold a URL with a volume root containing a path root, and makes smaller
 * changes to preferences, run logs and schedules. convertRoot() sorts the old roots into itemized,
 * unset, local, network and unusable ones. The helpers record each volume in the base class's map,
 * so a root used in several places keeps one copy. Volume names and UUIDs are looked up by mount
 * path during the conversion.
 */
#include "app/migration/UpdateScripts_v2_v3.h"

#include "app/migration/MigrationErrors.h"
#include "app/migration/ScheduleDates.h"
#include "core/auth/Obfuscation.h"
#include "core/store/ManagedObject.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "core/util/ServerURL.h"
#include "core/volumes/VolumeNames.h"
#include "core/volumes/VolumeUUID.h"

namespace vorn::app {

namespace {

// Empty parts are skipped, so "/a//b/" gives "a" and "b", and "/" gives an empty list, which
// joinedPath() turns back into "/".
QStringList pathComponents(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString joinedPath(const QStringList& components) {
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

// An empty value leaves the attribute as it was, so something unknown isn't stored as an empty
// string.
void setIfNotEmpty(store::ManagedObject& object, QStringView key, const QString& value) {
    if (!value.isEmpty()) object.setValue(key, value);
}

} // namespace

Status UpdateScripts_v2_v3::convertStoreInformation() {
    if (Status s = UpdateScripts::convertStoreInformation(); !s.ok()) return s;
    Result<QList<Object*>> preferences = newContext().fetch(QStringLiteral("UserPreferences"));
    if (!preferences.ok()) return preferences.error();
    if (preferences->isEmpty()) return {};
    Object* first = preferences->first();
    // A missing value reads as 0 too, so both cases become 5; any other number is kept.
    if (first->value(u"slopSeconds").toUInt() == 0) first->setValue(u"slopSeconds", 5u);
    return {};
}

UpdateScripts::Converted UpdateScripts_v2_v3::convertScript(Object* script) {
    // The new store starts without run records: runs of these versions are not carried over.
    return convertScript(script, false);
}

UpdateScripts::Converted UpdateScripts_v2_v3::convertRoot(Object* old) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    // Tested before the URL, because an itemized root is converted by its members, and without a
    // URL it would be taken for an unset root below.
    if (old->isKindOf(u"ItemizedRoot")) return convertItemizedRoot(old);
    const QString text = old->value(u"url").toString();
    if (text.isEmpty()) {
        // An unset root: a new one at every reference.
        Object* root = insertNew(QStringLiteral("Root"));
        root->setValue(u"order", old->value(u"order"));
        return root;
    }
    const QUrl url(text, QUrl::StrictMode);
    Converted made = nullptr;
    if (url.isValid() && url.isLocalFile()) {
        made = convertLocalRoot(old, url);
    } else if (url.isValid() && !url.scheme().isEmpty()) {
        made = convertNetworkRoot(old, url);
    } else {
        // Text that is no valid URL, or has no scheme, such as "a/b", becomes a bare Root. Unlike
        // an unset root it is recorded, so later references share it.
        Object* root = insertNew(QStringLiteral("Root"));
        recordCorrespondence(old, root);
        made = root;
    }
    // Done last, when the path root is attached: the attribute copy reaches the volume alone, not
    // the root inside it.
    if (made.ok() && old->value(u"encrypted").toBool()) markEncrypted(*made);
    return made;
}

UpdateScripts::Converted UpdateScripts_v2_v3::convertItemizedRoot(Object* old) {
    Object* root = directlyConvertObject(old, true);
    // Members are read from "subroots" but written to "containedRoots", which is why the base
    // conversion, using one name for both, doesn't serve here.
    for (Object* member : old->toMany(u"subroots")) {
        Converted c = convertRoot(member);
        if (!c.ok()) return c;
        root->addToMany(u"containedRoots", *c);
    }
    return root;
}

UpdateScripts::Converted UpdateScripts_v2_v3::convertLocalRoot(Object* old, const QUrl& url) {
    Object* volume = insertNew(QStringLiteral("VolumeRoot"));
    recordCorrespondence(old, volume);
    copyAttributes(*old, *volume);
    const QStringList components = pathComponents(url.toLocalFile());
    const QStringList mountFolder = pathComponents(paths::volumeMountFolder());
    QString mountPath = QStringLiteral("/");
    QStringList remainder = components;
    // With a mount folder of "/Volumes", the path "/Volumes/Data/a/b" gives the mount path
    // "/Volumes/Data" and the remainder "/a/b". The size test makes sure that a volume name
    // follows the folder: "/Volumes" itself counts as a path on the root volume.
    if (components.size() > mountFolder.size() &&
        components.mid(0, mountFolder.size()) == mountFolder) {
        const QString volumeName = components.at(mountFolder.size());
        mountPath = joinedPath(mountFolder + QStringList{volumeName});
        remainder = components.mid(mountFolder.size() + 1);
        const QString name = volumes::volumeNameForMountPath(mountPath);
        // When no name is found for the mount path, the folder name stands in for it.
        volume->setValue(u"volumeName", name.isEmpty() ? volumeName : name);
    } else {
        const QString name = volumes::volumeNameForMountPath(mountPath);
        volume->setValue(u"volumeName", name.isEmpty() ? mountPath : name);
    }
    // Where the volume was last seen, also for one under the mount folder: it is the only hint
    // to the volume's place while its UUID is unknown.
    volume->setValue(u"lastSeenFSPath", mountPath);
    setIfNotEmpty(*volume, u"volumeUUID", volumes::volumeUUIDForMountPath(mountPath));
    Object* path = insertNew(QStringLiteral("PathRoot"));
    path->setValue(u"path", joinedPath(remainder));
    volume->addToMany(u"containedRoots", path);
    return volume;
}

UpdateScripts::Converted UpdateScripts_v2_v3::convertNetworkRoot(Object* old, const QUrl& url) {
    Object* volume = insertNew(QStringLiteral("NetworkVolumeRoot"));
    recordCorrespondence(old, volume);
    copyAttributes(*old, *volume);
    // Kept as the scrambled bytes: read back as text, most of them would not be valid UTF-8.
    const QString password = url.password(QUrl::FullyDecoded);
    if (!password.isEmpty()) volume->setValue(u"password", auth::obfuscateString(password));
    volume->setValue(u"useAutomount", true);
    setIfNotEmpty(*volume, u"username", url.userName(QUrl::FullyDecoded));
    const QStringList components = pathComponents(url.path(QUrl::FullyDecoded));
    // A URL without a path names no share, so the volume is returned without a volume name, URL
    // string or path root.
    if (components.isEmpty()) return volume;
    const QString share = components.first();
    volume->setValue(u"volumeName", share);
    QString host = url.host(QUrl::FullyDecoded);
    // An IPv6 address keeps its brackets, or its colons would read as a port.
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.port() != -1) host += QStringLiteral(":%1").arg(url.port());
    // Only scheme, host, port and share go into this URL; user name and password have their own
    // attributes. For the path "/share/a/b" the path root below gets "/a/b", and for "/share"
    // alone it gets "/".
    const QString urlString =
        properlyFormattedURL(url.scheme(), QString(), QString(), host, QLatin1Char('/') + share);
    if (!QUrl(urlString, QUrl::StrictMode).isValid()) {
        logMessage(QStringLiteral("Couldn't extract mountableURL"));
        // The password is taken out of the URL before it goes into the error text.
        return Error::vorn(kMigrationBadServerURL,
                           QStringLiteral("C3E85B17-2D4A-4F90-B6E8-19A7D0F24C65"),
                           QStringLiteral("Couldn't make a volume URL of %1")
                               .arg(url.toDisplayString(QUrl::RemovePassword)));
    }
    volume->setValue(u"urlString", urlString);
    Object* path = insertNew(QStringLiteral("PathRoot"));
    path->setValue(u"path", joinedPath(components.mid(1)));
    volume->addToMany(u"containedRoots", path);
    return volume;
}

UpdateScripts::Converted UpdateScripts_v2_v3::convertScheduleRule(Object* old) {
    Converted rule = UpdateScripts::convertScheduleRule(old);
    // The base conversion gives nullptr for a missing rule, so the value is tested as well as the
    // result before the copy is changed in place.
    if (rule.ok() && *rule) putDateScheduleOnWholeMinute(**rule);
    return rule;
}

} // namespace vorn::app
