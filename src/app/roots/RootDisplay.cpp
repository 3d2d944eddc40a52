/*
 * Turns a root into an icon and a one-line text. The public functions sort the root by kind with
 * dynamic_cast and pass it to a path or volume helper, which may step inward along the contained
 * roots and call back for a deeper one. Places on disk are asked for through the shared
 * PlaceLooks, which answers with what it knows so far, so a kept or generic picture may be drawn
 * until a look ends. A path root that draws its own icon prefers the one kept with it, while a
 * mounted volume without a folder shows its live place.
 */
#include "app/roots/RootDisplay.h"

#include "app/roots/NamedImages.h"
#include "app/roots/PlaceLooks.h"
#include "app/roots/RootIconArchive.h"
#include "app/roots/WorkspaceIcons.h"
#include "core/model/DiskImageRoot.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/NetworkVolumeRoot.h"
#include "core/model/PathRoot.h"
#include "core/model/VolumeRoot.h"
#include "core/util/LocalizedString.h"
#include "core/util/PathComponents.h"

#include <QApplication>

namespace vorn::app {

namespace {

constexpr int kIconSize = 32;
constexpr int kLeadingIconSize = 16;
constexpr qreal kTextRaise = 3.0;

// A place not yet looked at counts as away until its look answers: the icon kept with the
// root stands in meanwhile.
std::optional<PlaceKind> presentPlace(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    std::optional<PlaceKind> place = PlaceLooks::shared().place(path);
    // A place not yet known and one known to be missing give the same result, so callers need a
    // single fallback.
    if (!place || !place->exists) return std::nullopt;
    return place;
}

QPixmap folderImage() {
    return iconImage(genericFolderIcon(), kIconSize);
}

// Differs from presentPlace for a place known to be missing: that answer still goes to placeImage,
// and the plain folder is used only before the first answer.
QPixmap knownPlaceImage(const QString& path) {
    const std::optional<PlaceKind> place = PlaceLooks::shared().place(path);
    return place ? app::placeImage(*place, kIconSize) : folderImage();
}

QPixmap scaled(const QPixmap& image, int size) {
    if (image.isNull()) return image;
    // QPixmap::scaled counts device pixels, so the size is multiplied by the ratio: 16 at a ratio
    // of 2 asks for 32. The proportions aren't kept, so an oblong image is stretched to a square.
    return image.scaled(QSize(size, size) * image.devicePixelRatio(), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

bool isEmptyOrSlash(const QString& text) {
    return text.isEmpty() || text == QLatin1String("/");
}

QPixmap pathRootIcon(const model::PathRoot& root) {
    const model::Root* child = root.anyContainedRoot();
    // An outermost path root that holds another root shows the inner one's icon, as when it is the
    // file of a disk image whose volume hangs below it.
    if (!root.containedByRoot() && child) return rootIcon(*child);
    if (const QPixmap stored = storedIcon(root); !stored.isNull()) return stored;
    if (root.containedByRoot()) {
        // A contained root's path is relative: where it was last seen tells the whole path.
        const QString place = root.lastSeenFSPath();
        const std::optional<PlaceKind> present = presentPlace(place);
        return present ? app::placeImage(*present, kIconSize) : folderImage();
    }
    return knownPlaceImage(root.path());
}

// With the volume away, only kept or generic icons are left to show. With it mounted the chain
// decides: no child shows the volume's place, a grandchild takes over entirely, and a lone child
// shows its own folder.
QPixmap volumeRootIcon(const model::VolumeRoot& root) {
    const model::Root* child = root.anyContainedRoot();
    const QString mountPath = root.lastSeenFSPath();
    const std::optional<PlaceKind> mounted = presentPlace(mountPath);
    if (!mounted) {
        if (!child) return volumeIcon(root);
        const QPixmap stored = storedIcon(*child);
        return stored.isNull() ? folderImage() : stored;
    }
    if (!child) return app::placeImage(*mounted, kIconSize);
    if (const model::Root* grandchild = child->anyContainedRoot()) return rootIcon(*grandchild);
    const QString folder = child->stringValue();
    if (folder == QLatin1String("/")) return volumeIcon(root);
    if (const QPixmap stored = storedIcon(*child); !stored.isNull()) return stored;
    // The child's path is relative to the mount: "Documents" on a volume last seen at
    // /media/Backup is looked for in /media/Backup.
    const QString inside = appendingPathComponent(mountPath, folder);
    const std::optional<PlaceKind> present = presentPlace(inside);
    return present ? app::placeImage(*present, kIconSize) : folderImage();
}

AttributedText finished(AttributedText text) {
    text.setFont(QApplication::font());
    return text;
}

// What a description draws besides its text: with images off, nothing is drawn (and no place
// looked at) for a caller that only wants the text.
struct Drawing {
    bool leadingIcon = false;
    bool images = true;
};

// Declared ahead because the path and volume texts call it for roots further down the chain, and
// it calls them.
AttributedText describe(const model::Root& root, Drawing drawing);

AttributedText pathRootText(const model::PathRoot& root, Drawing drawing) {
    if (root.containedByRoot()) return finished(AttributedText(root.path()));
    if (const model::Root* child = root.anyContainedRoot(); child && child->anyContainedRoot())
        return describe(*child, drawing);
    AttributedText text;
    if (drawing.leadingIcon && drawing.images)
        text.appendImage(scaled(rootIcon(root), kLeadingIconSize));
    // The space depends on leadingIcon alone, so descriptionText keeps it although no image stands
    // before it.
    text.appendText((drawing.leadingIcon ? QStringLiteral(" ") : QString()) + root.stringValue(),
                    kTextRaise);
    return finished(text);
}

AttributedText volumeRootText(const model::VolumeRoot& root, Drawing drawing) {
    const model::Root* child = root.anyContainedRoot();
    if (child)
        if (const model::Root* grandchild = child->anyContainedRoot())
            return describe(*grandchild, drawing);
    AttributedText text;
    if (child && !isEmptyOrSlash(child->stringValue())) {
        text = describe(*child, drawing);
        text.appendText(localizedString(" on "));
    }
    // Raised before the image goes in, so this covers only the folder's name and " on "; the
    // volume's name gets the same raise as it is appended.
    text.raiseText(kTextRaise);
    // A folder in front brings the volume's icon even without leadingIcon; with no folder, the
    // icon is drawn only when asked for.
    if (drawing.images && (drawing.leadingIcon || !text.isEmpty()))
        text.appendImage(scaled(volumeIcon(root), kLeadingIconSize));
    text.appendText(u' ' + root.volumeName(), kTextRaise);
    return finished(text);
}

AttributedText describe(const model::Root& root, Drawing drawing) {
    if (const auto* path = dynamic_cast<const model::PathRoot*>(&root))
        return pathRootText(*path, drawing);
    if (const auto* volume = dynamic_cast<const model::VolumeRoot*>(&root))
        return volumeRootText(*volume, drawing);
    return AttributedText(root.stringValue());
}

} // namespace

QPixmap rootIcon(const model::Root& root) {
    if (dynamic_cast<const model::ItemizedRoot*>(&root))
        return namedImage(QStringLiteral("FolderList32"));
    if (const auto* path = dynamic_cast<const model::PathRoot*>(&root)) return pathRootIcon(*path);
    if (const auto* volume = dynamic_cast<const model::VolumeRoot*>(&root))
        return volumeRootIcon(*volume);
    return {};
}

// The kept icon comes first, and with one no place is looked at. Until a look answers, the generic
// picture of the root's kind is used.
QPixmap volumeIcon(const model::VolumeRoot& root) {
    if (const QPixmap stored = storedIcon(root); !stored.isNull()) return stored;
    if (const std::optional<PlaceKind> present = presentPlace(root.lastSeenFSPath()))
        return app::placeImage(*present, kIconSize);
    if (dynamic_cast<const model::DiskImageRoot*>(&root))
        return scaled(namedImage(QStringLiteral("DefaultDiskImage")), kIconSize);
    if (dynamic_cast<const model::NetworkVolumeRoot*>(&root))
        return scaled(namedImage(QStringLiteral("GenericFileServerIcon")), kIconSize);
    return iconImage(genericDiskIcon(), kIconSize);
}

AttributedText attributedStringValueWithLeadingIcon(const model::Root& root, bool leadingIcon) {
    return describe(root, {leadingIcon, true});
}

QString descriptionText(const model::Root& root) {
    return describe(root, {true, false}).plainText();
}

AttributedText prettifiedStringForRoot(const model::Root& root) {
    AttributedText text(QStringLiteral(" "));
    text.appendImage(rootIcon(root));
    // This is the root's own stringValue, whereas describe may move on to a contained root.
    text.appendText(QStringLiteral("  ") + root.stringValue(), 12.0);
    return finished(text);
}

} // namespace vorn::app
