/*
 * Builds the list of installed applications from .desktop files, each with the program name its
 * processes are known by. desktopApplicationFolders gives the search order, and
 * installedApplications walks those folders, parses each file with desktopEntryKeys and takes the
 * program from TryExec or, through programNameOfExec, from Exec. The order of folders matters,
 * because the first file with a given relative path decides for all later ones. No state is kept
 * between calls, so each call reads the disk again.
 */
#include "editor/actions/DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace vorn::editor {

namespace {

// The keys of the "[Desktop Entry]" group, unlocalised.
QHash<QString, QString> desktopEntryKeys(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    // An unreadable file gives no keys, so its "Type" doesn't match and installedApplications
    // leaves it out.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#'))) continue;
        // Split at the first "=" only: "Exec=env A=b prog" keeps "env A=b prog" as its value.
        // Lines without "=" or with nothing before it are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        // The first of duplicate keys wins. A translated key such as "Name[de]" is stored under
        // that full text and never replaces "Name".
        if (!keys.contains(key)) keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

// The words of an Exec line, with double quotes and their escapes undone.
QStringList execWords(const QString& exec) {
    QStringList words;
    QString word;
    bool quoted = false;
    // Kept apart from word being empty, so that a quoted empty string "" still counts as a word.
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // A backslash escapes the next character only inside quotes; outside them it is an
            // ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord) words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no space after it to end it. A quote left open also ends here, with what
    // was read so far.
    if (inWord) words.append(word);
    return words;
}

} // namespace

QStringList desktopApplicationFolders() {
    QStringList folders;
    // An empty variable is treated like an unset one, here and for XDG_DATA_DIRS.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(dataHome + QStringLiteral("/applications"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

QString programNameOfExec(const QString& exec) {
    QStringList words = execWords(exec);
    // For "env -u FOO BAR=1 /opt/x/run %U" the loop drops "-u" with its FOO, then "BAR=1", and
    // stops at "/opt/x/run", giving "run".
    if (!words.isEmpty() && QFileInfo(words.first()).fileName() == QLatin1String("env")) {
        words.removeFirst();
        while (!words.isEmpty() &&
               (words.first().contains(QLatin1Char('=')) || words.first().startsWith(u'-'))) {
            // "-u NAME" unsets a variable: its name is no program.
            const bool takesName =
                words.first() == QLatin1String("-u") || words.first() == QLatin1String("--unset");
            words.removeFirst();
            if (takesName && !words.isEmpty()) words.removeFirst();
        }
    }
    return words.isEmpty() ? QString() : QFileInfo(words.first()).fileName();
}

QList<DesktopApplication> installedApplications(const QStringList& folders) {
    QList<DesktopApplication> applications;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QStringList files;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext())
            files.append(it.next());
        // The directory iterator promises no order; sorting makes the result the same on each run.
        std::sort(files.begin(), files.end());
        for (const QString& file : std::as_const(files)) {
            const QString id = QDir(folder).relativeFilePath(file);
            if (seen.contains(id)) continue;
            // Marked as seen before the entry is judged, so a user's file with "Hidden=true" also
            // suppresses the system's entry of the same id.
            seen.insert(id);
            const QHash<QString, QString> keys = desktopEntryKeys(file);
            if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") ||
                keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
                keys.value(QStringLiteral("NoDisplay")) == QLatin1String("true"))
                continue;
            const QString tryExec = keys.value(QStringLiteral("TryExec"));
            const QString program = tryExec.isEmpty()
                                        ? programNameOfExec(keys.value(QStringLiteral("Exec")))
                                        : QFileInfo(tryExec).fileName();
            const QString name = keys.value(QStringLiteral("Name"));
            if (program.isEmpty() || name.isEmpty()) continue;
            applications.append({name, keys.value(QStringLiteral("Icon")), program});
        }
    }
    // Stable, so entries whose names differ only in case, or not at all, stay in folder order.
    std::stable_sort(applications.begin(), applications.end(),
                     [](const DesktopApplication& a, const DesktopApplication& b) {
                         return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                     });
    return applications;
}

} // namespace vorn::editor
