/*
 * Builds the chain of roots that stands for an absolute path, so that its volume can be found
 * again later. The mount holding the path decides the outer root: a disk image, a server, a local
 * volume with a UUID, or a plain path when none of these fits. What remains of the path below the
 * mount becomes a relative path root inside it. For a disk image the function calls itself on the
 * image's file, which puts the file's own chain outside the image. The outermost root is returned,
 * and new roots go into the given context with an icon of their place.
 */
#include "app/roots/RootsFromPaths.h"

#include "app/roots/RootIconArchive.h"
#include "app/roots/WorkspaceIcons.h"
#include "core/model/DiskImageRoot.h"
#include "core/model/NetworkVolumeRoot.h"
#include "core/model/PathRoot.h"
#include "core/model/VolumeRoot.h"
#include "core/store/ObjectContext.h"
#include "core/util/InternalError.h"
#include "core/volumes/DiskImages.h"
#include "core/volumes/MountTable.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/ServerVolumes.h"
#include "core/volumes/VolumeNames.h"
#include "core/volumes/VolumeUUID.h"

#include <optional>

namespace vorn::app {

namespace {

using volumes::MountEntry;

// The pointer leads into the caller's list and is good only while that list lives unchanged.
const MountEntry* mountAt(const QString& mountPoint, const QList<MountEntry>& mounts) {
    for (const MountEntry& entry : mounts)
        if (entry.mountPoint == mountPoint) return &entry;
    return nullptr;
}

// The volume whose top folder is mountPath, when a root can find it again there. A bind mount
// of a folder and a subvolume share their file system's UUID with other mounts, so a root
// found by that UUID could come back at the wrong mount and folder: none for those.
std::optional<volumes::MountedVolume> identifiableVolume(const QString& mountPath,
                                                         const QList<MountEntry>& mounts) {
    if (const MountEntry* entry = mountAt(mountPath, mounts);
        entry && entry->root != QLatin1String("/"))
        return std::nullopt;
    return volumes::volumeAtMountPath(mountPath);
}

// A home folder mounted from an image of its own (/home/<name>) is the user's home, not a disk
// image the user opened.
bool isHomeFolder(const QString& path) {
    // "/home/ann" has the two parts "home" and "ann" and matches; "/home" and "/home/ann/disk"
    // don't.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return path.startsWith(u'/') && parts.size() == 2 && parts.first() == QLatin1String("home");
}

// Loop devices also carry packaged software (read-only compressed images) and whole home
// folders; only the images the user attached are disk images to be found again by their file.
bool isUsersDiskImage(const QString& mountPoint, const QList<MountEntry>& mounts) {
    if (isHomeFolder(mountPoint)) return false;
    const MountEntry* entry = mountAt(mountPoint, mounts);
    // A mount that isn't in the table counts as the user's, since nothing marks it as packaged
    // software.
    return !entry ||
           (entry->fsType != QLatin1String("squashfs") && entry->fsType != QLatin1String("erofs"));
}

QMap<QString, QString> usersDiskImages(const QList<MountEntry>& mounts) {
    QMap<QString, QString> images = volumes::dmgFilePathsForMountPaths();
    // Erasing returns the next entry, so the iterator is advanced by one branch or the other,
    // never both.
    for (auto it = images.begin(); it != images.end();)
        it = isUsersDiskImage(it.key(), mounts) ? std::next(it) : images.erase(it);
    return images;
}

template <typename T> T* insertRoot(store::ObjectContext& context, const char* entity) {
    auto* root = context.insertAs<T>(QString::fromLatin1(entity));
    VORN_ASSERT(root, std::string("The model has no root class for ") + entity);
    return root;
}

void giveIcon(model::Root& root, const QString& place) {
    setStoredIcon(root, workspaceImageForPath(place));
}

// The keys every kind of volume root gets from its mount path.
void describeVolume(model::VolumeRoot& root, const QString& mountPath, bool recordVolumeUUID) {
    root.setValue(u"lastSeenFSPath", mountPath);
    root.setValue(u"volumeName", volumes::volumeNameForMountPath(mountPath));
    // Without a UUID the key is left unset instead of holding an empty string.
    if (recordVolumeUUID)
        if (const QString uuid = volumes::volumeUUIDForMountPath(mountPath); !uuid.isEmpty())
            root.setValue(u"volumeUUID", uuid);
    giveIcon(root, mountPath);
}

// The fallback keeps the whole absolute path in one root, with no volume around it, and hangs the
// child directly below.
model::Root* plainPathRoot(const QString& path, bool encrypted, store::ObjectContext& context,
                           model::Root* child) {
    auto* root = insertRoot<model::PathRoot>(context, "PathRoot");
    root->setValue(u"encrypted", encrypted);
    root->setValue(u"lastSeenFSPath", path);
    root->setPath(path);
    giveIcon(*root, path);
    if (child) child->setToOne(u"containedByRoot", root);
    return root;
}

// The added slash keeps a mere common beginning from matching: /media/ab does not lie on /media/a.
bool liesOn(const QString& path, const QString& mountPath) {
    return mountPath == QLatin1String("/") || path == mountPath ||
           path.startsWith(mountPath + u'/');
}

} // namespace

// The result is the outermost root of the chain, while child is hung below the innermost. With
// allLocal set, the tests for disk images and servers are skipped.
model::Root* parseNewPathWithChild(const QString& path, bool recordVolumeUUID, bool encrypted,
                                   store::ObjectContext& context, model::Root* child,
                                   bool allLocal) {
    VORN_ASSERT(!path.isEmpty(), "Invalid parameter not satisfying: path");
    VORN_ASSERT(path.startsWith(u'/'), "Invalid parameter not satisfying: [path hasPrefix:@\"/\"]");

    const QList<MountEntry> mounts = volumes::visibleMounts(volumes::readMountTable());
    QString mountPath = volumes::mountPathForPath(path);
    if (mountPath.isEmpty() || !liesOn(path, mountPath))
        return plainPathRoot(path, encrypted, context, child);
    std::optional<volumes::MountedVolume> volume = identifiableVolume(mountPath, mounts);
    if (!volume) return plainPathRoot(path, encrypted, context, child);

    model::Root* top = nullptr;
    if (!allLocal) {
        const QMap<QString, QString> images = usersDiskImages(mounts);
        // A path that is itself an image's mount point is taken as the mount, so nothing is left
        // over for a folder root.
        if (images.contains(path)) mountPath = path;
        if (const auto image = images.constFind(mountPath); image != images.constEnd()) {
            auto* imageRoot = insertRoot<model::DiskImageRoot>(context, "DiskImageRoot");
            describeVolume(*imageRoot, mountPath, recordVolumeUUID);
            // The image's file has a place of its own, so it is parsed too, with the image root as
            // its child. For an image file on a server, the chain runs server, file, image, and
            // top is the server.
            top = parseNewPathWithChild(*image, recordVolumeUUID, encrypted, context, imageRoot,
                                        false);
        }
    }
    if (!top && !allLocal) {
        const QUrl url = volumes::serverURLForVolume(*volume);
        // An empty or file URL means no server, and the volume is then handled as a local one.
        if (!url.isEmpty() && !url.isLocalFile()) {
            auto* server = insertRoot<model::NetworkVolumeRoot>(context, "NetworkVolumeRoot");
            describeVolume(*server, mountPath, recordVolumeUUID);
            server->setValue(u"urlString", volumes::cleanupURL(url.toString(QUrl::FullyEncoded)));
            server->setValue(u"username", QString());
            top = server;
        }
    }
    if (!top) {
        // A local volume root is made only when its UUID can be recorded; otherwise the absolute
        // path serves.
        if (!recordVolumeUUID || volumes::volumeUUIDForMountPath(mountPath).isEmpty())
            return plainPathRoot(path, encrypted, context, child);
        auto* local = insertRoot<model::VolumeRoot>(context, "VolumeRoot");
        describeVolume(*local, mountPath, true);
        top = local;
    }

    // For a disk image, top may lie several roots above the image, so the walk goes down to it and
    // marks the roots on the way. The caller's child must not be attached yet, or the walk would
    // run on into it.
    model::Root* innermost = top;
    innermost->setValue(u"encrypted", encrypted);
    while (model::Root* below = innermost->anyContainedRoot()) {
        innermost = below;
        innermost->setValue(u"encrypted", encrypted);
    }

    // With the mount /media/usb, the path /media/usb/Docs/a leaves "/Docs/a" and then "Docs/a".
    // For the mount "/" nothing is cut but the leading slash. A path equal to its mount leaves
    // nothing, and no folder root is made.
    QString rest = path.mid(mountPath == QLatin1String("/") ? 0 : mountPath.size());
    if (rest.startsWith(u'/')) rest.remove(0, 1);
    if (!rest.isEmpty()) {
        auto* folder = insertRoot<model::PathRoot>(context, "PathRoot");
        folder->setValue(u"encrypted", encrypted);
        // The whole path is kept here because the root's own path is relative; pathRootIcon looks
        // for the folder by this value.
        folder->setValue(u"lastSeenFSPath", path);
        folder->setPath(rest);
        folder->setToOne(u"containedByRoot", innermost);
        giveIcon(*folder, path);
        innermost = folder;
    }
    if (child) child->setToOne(u"containedByRoot", innermost);
    return top;
}

// Starts a chain with no child below it; disk images and servers are recognised.
model::Root* parseNewPath(const QString& path, bool recordVolumeUUID, bool encrypted,
                          store::ObjectContext& context) {
    return parseNewPathWithChild(path, recordVolumeUUID, encrypted, context, nullptr, false);
}

// Here a path on a server or a disk image gets a local volume root if the volume has a UUID to
// record, else a plain path root.
model::Root* parseNewPathAllLocal(const QString& path, bool recordVolumeUUID, bool encrypted,
                                  store::ObjectContext& context) {
    return parseNewPathWithChild(path, recordVolumeUUID, encrypted, context, nullptr, true);
}

} // namespace vorn::app
