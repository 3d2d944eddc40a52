#include "app/roots/FileTypeIconTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

namespace vorn::app {

namespace {

// Names every theme that has file types at all gives an icon to.
const char* const kProbes[] = {"text-x-generic", "folder"};

bool themeHasFileTypeIcons() {
    for (const char* probe : kProbes)
        if (!QIcon::hasThemeIcon(QString::fromLatin1(probe))) return false;
    return true;
}

// The installed themes, in name order of each folder searched, but for the ones that hold no
// file types by their nature.
QStringList installedThemes() {
    QStringList themes;
    for (const QString& folder : QIcon::themeSearchPaths()) {
        for (const QString& name :
             QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (name == QLatin1String("hicolor") || name == QLatin1String("locolor") ||
                themes.contains(name))
                continue;
            if (QFileInfo::exists(folder + u'/' + name + QStringLiteral("/index.theme")))
                themes << name;
        }
    }
    return themes;
}

// Some platforms search the application's own icons alone: the themes of the system's data
// folders are added after them.
void searchSystemThemes() {
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString& folder : system)
        if (!paths.contains(folder)) paths << folder;
    if (paths != QIcon::themeSearchPaths()) QIcon::setThemeSearchPaths(paths);
}

QString chooseFallback() {
    // Without a theme Qt looks in none, the fallback included; and asking then would leave it
    // answering "none" for the names asked once a theme is set.
    if (QIcon::themeName().isEmpty() || themeHasFileTypeIcons()) return {};
    searchSystemThemes();
    const QString previous = QIcon::fallbackThemeName();
    for (const QString& theme : installedThemes()) {
        QIcon::setFallbackThemeName(theme);
        if (themeHasFileTypeIcons()) return theme;
    }
    QIcon::setFallbackThemeName(previous);
    return {};
}

} // namespace

QString ensureFileTypeIcons() {
    // Looked at again only when the themes have been changed since.
    static QString lookedAt;
    static QString chosen;
    const QString themes = QIcon::themeName() + u'\n' + QIcon::fallbackThemeName();
    if (themes != lookedAt) {
        chosen = chooseFallback();
        lookedAt = QIcon::themeName() + u'\n' + QIcon::fallbackThemeName();
    }
    return chosen;
}

QIcon fileTypeIcon(const QStringList& names) {
    if (names.isEmpty()) return {};
    ensureFileTypeIcons();
    for (const QString& name : names)
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return {};
}

} // namespace vorn::app
