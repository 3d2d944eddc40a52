/*
 * Resolves the application's own picture names to icons and pixmaps through one fixed table.
 * Lookups by name go through find; namedIcon then takes the desktop theme's icon, or the bundled
 * picture when the theme has none, and namedImage asks for that icon at the size its row gives. An
 * unknown name is no error: it yields a null icon, a null pixmap or size 0.
 */
#include "app/roots/NamedImages.h"

#include "app/roots/WorkspaceIcons.h"
#include "widgets/SelectionReadableIcon.h"

#include <QHash>

namespace vorn::app {

namespace {

struct NamedImage {
    const char* name;
    const char* themeName; // the freedesktop icon name
    // The size namedImage asks for and namedImageSize reports; namedIcon doesn't use it.
    int size;
    const char* fallback; // a picture among the application's resources
};

// Names must be unique: the lookup table is filled in this order, so a later row with the same
// name would replace the earlier one in find, while namedImageNames would list both. Rows may
// share a theme icon and fallback at different sizes, as Info64 and Summary24 do at 64 and 24.
constexpr NamedImage kImages[] = {
    {"Success16", "emblem-default", 16, "success"},
    {"Success32", "emblem-default", 32, "success"},
    {"Success64", "emblem-default", 64, "success"},
    {"Warning16", "dialog-warning", 16, "warning"},
    {"Warning32", "dialog-warning", 32, "warning"},
    {"Warning64", "dialog-warning", 64, "warning"},
    {"Error16", "dialog-error", 16, "error"},
    {"Error32", "dialog-error", 32, "error"},
    {"Error64", "dialog-error", 64, "error"},
    {"Info64", "dialog-information", 64, "info"},
    {"Unknown64", "dialog-question", 64, "question"},
    {"Act_Nothing16", "media-skip-forward", 16, "dot"},
    {"Act_Excluded16", "action-unavailable", 16, "excluded"},
    {"Act_Delete16", "edit-delete", 16, "remove"},
    {"Act_Copy16", "edit-copy", 16, "arrow"},
    {"Act_Conflict16", "dialog-question", 16, "question"},
    {"CopyFromA", "go-next", 16, "arrow"},
    {"CopyFromB", "go-previous", 16, "arrow"},
    {"Script16", "text-x-script", 16, "document"},
    {"Script24", "text-x-script", 24, "document"},
    {"BatchScript16", "folder-documents", 16, "folder"},
    {"BatchScript24", "folder-documents", 24, "folder"},
    {"Schedule24", "x-office-calendar", 24, "document"},
    {"Summary24", "dialog-information", 24, "info"},
    {"statQueued", "appointment-soon", 16, "dot"},
    {"statRunning", "media-playback-start", 16, "play"},
    {"statPreview", "edit-find", 16, "search"},
    {"Run16", "media-playback-start", 16, "play"},
    {"Run", "media-playback-start", 32, "play"},
    {"Cancel", "process-stop", 32, "stop"},
    {"Preview16", "edit-find", 16, "search"},
    {"Preview32", "edit-find", 32, "search"},
    {"Preview64", "edit-find", 64, "search"},
    {"ShowSuccess", "emblem-default", 32, "success"},
    {"ShowDoNothing", "media-skip-forward", 32, "dot"},
    {"FullyExpand32", "view-fullscreen", 32, "expand"},
    {"ShowHideSettings32", "preferences-other", 32, "settings"},
    {"Inspect", "document-properties", 32, "info"},
    {"NewScript", "document-new", 32, "document"},
    {"BatchScriptNew32", "folder-new", 32, "folder"},
    {"Helper32", "preferences-system", 32, "dot"},
    {"General Prefs", "preferences-desktop", 32, "document"},
    {"Security Prefs", "security-high", 32, "lock"},
    {"Updates Prefs", "software-update-available", 32, "arrow"},
    {"FolderList32", "folder", 32, "folder"},
    {"ItemDoesntExist32", "image-missing", 32, "excluded"},
    {"MultipleItems", "edit-select-all", 64, "document"},
    {"DefaultDiskImage", "media-optical", 32, "dot"},
    {"GenericFileServerIcon", "network-server", 32, "folder"},
    {"LockClosed12", "changes-prevent", 12, "lock"},
    {"LockOpen12", "changes-allow", 12, "lock"},
    {"whiteCollapse", "pan-down", 12, "triangle"},
    {"whiteExpand", "pan-end", 12, "triangle"},
    {"blackCollapse", "pan-down", 12, "triangle"},
    {"blackExpand", "pan-end", 12, "triangle"},
};

// The hash is built at the first call and kept. Its pointers lead into kImages, which lives as
// long as the program, so they stay valid; a name that isn't there gives a null pointer, which
// callers must check.
const NamedImage* find(const QString& name) {
    static const QHash<QString, const NamedImage*> byName = [] {
        QHash<QString, const NamedImage*> table;
        for (const NamedImage& image : kImages)
            table.insert(QString::fromLatin1(image.name), &image);
        return table;
    }();
    return byName.value(name);
}

// For Run16, whose fallback is play, this is :/images/play.svg; a fallback name without such a
// resource would give an icon with no picture.
QIcon fallbackIcon(const NamedImage& image) {
    return QIcon(QStringLiteral(":/images/%1.svg").arg(QLatin1String(image.fallback)));
}

} // namespace

QStringList namedImageNames() {
    QStringList names;
    for (const NamedImage& image : kImages)
        names << QString::fromLatin1(image.name);
    return names;
}

int namedImageSize(const QString& name) {
    const NamedImage* image = find(name);
    return image ? image->size : 0;
}

// The table's size plays no part here, so Run16 and Run give the same icon; namedImage tells them
// apart, at 16 and 32.
QIcon namedIcon(const QString& name) {
    const NamedImage* image = find(name);
    if (!image) return {};
    return widgets::selectionReadableIcon(
        QIcon::fromTheme(QString::fromLatin1(image->themeName), fallbackIcon(*image)));
}

QPixmap namedImage(const QString& name) {
    const NamedImage* image = find(name);
    if (!image) return {};
    // A theme entry whose file can't be read gives nothing: the fallback then.
    return iconImage(namedIcon(name), image->size, fallbackIcon(*image));
}

} // namespace vorn::app
