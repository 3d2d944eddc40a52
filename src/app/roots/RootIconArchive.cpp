/*
 * Packs a pixmap as PNG bytes in a keyed archive, unpacks it again, and keeps the archive in a
 * separate object that the root points to. A step that fails gives an empty archive or a null
 * pixmap, so callers need only test for those.
 */
#include "app/roots/RootIconArchive.h"

#include "core/archive/KeyedArchiver.h"
#include "core/archive/KeyedUnarchiver.h"
#include "core/model/Root.h"
#include "core/store/ObjectContext.h"

#include <QBuffer>

namespace vorn::app {

QByteArray archivedImage(const QPixmap& image) {
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    archive::KeyedArchiver archiver;
    return archiver.finish(archiver.encodeData(png));
}

QPixmap unarchivedImage(const QByteArray& archive) {
    if (archive.isEmpty()) return {};
    auto unarchiver = archive::KeyedUnarchiver::open(archive);
    if (!unarchiver) return {};
    const Result<QVariant> root = unarchiver->decodeValue(unarchiver->rootUid());
    // The type is checked because toByteArray would also convert other values, such as a string,
    // into bytes that are no image.
    if (!root || root->metaType() != QMetaType::fromType<QByteArray>()) return {};
    QPixmap image;
    image.loadFromData(root->toByteArray());
    return image;
}

// The icon object is inserted into the root's own context, so the root must already belong to one.
void setStoredIcon(model::Root& root, const QPixmap& image) {
    store::ManagedObject* iconData = root.context()->insert(QStringLiteral("RootIconData"));
    iconData->setValue(u"archivedNSImage", archivedImage(image));
    root.setToOne(u"iconData", iconData);
}

QPixmap storedIcon(const model::Root& root) {
    const store::ManagedObject* iconData = root.toOne(u"iconData");
    if (!iconData) return {};
    return unarchivedImage(iconData->value(u"archivedNSImage").toByteArray());
}

} // namespace vorn::app
