#include "core/util/SoundFiles.h"

#include "core/util/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vorn::sounds {

namespace {

const QString kFreedesktopTheme = QStringLiteral("freedesktop");

// The folder and all folders below it, each before its subfolders, siblings by name.
void appendFolderTree(const QString& folder, QStringList& folders) {
    folders.append(folder);
    const QStringList children =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& child : children)
        appendFolderTree(folder + QLatin1Char('/') + child, folders);
}

} // namespace

QString systemSoundsRoot() {
    return paths::systemRoot() + QStringLiteral("/usr/share/sounds");
}

QStringList soundFolders(const QString& soundsRoot) {
    QStringList folders;
    const QString theme = soundsRoot + QLatin1Char('/') + kFreedesktopTheme;
    if (QFileInfo(theme).isDir()) appendFolderTree(theme, folders);
    if (!QFileInfo(soundsRoot).isDir()) return folders;
    folders.append(soundsRoot);
    const QStringList others =
        QDir(soundsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& other : others)
        if (other != kFreedesktopTheme)
            appendFolderTree(soundsRoot + QLatin1Char('/') + other, folders);
    return folders;
}

std::optional<QString> findSoundFile(const QString& soundName, const QStringList& folders) {
    if (soundName.isEmpty()) return std::nullopt;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files)
            if (file.completeBaseName() == soundName) return file.absoluteFilePath();
    }
    return std::nullopt;
}

QStringList soundNames(const QStringList& folders) {
    QStringList names;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files)
            if (!file.fileName().startsWith(QLatin1Char('.')))
                names.append(file.completeBaseName());
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace vorn::sounds
