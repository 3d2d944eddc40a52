#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vorn::editor {

// An application the desktop lists: one entry of a .desktop file.
struct DesktopApplication {
    QString name;     // its "Name"
    QString iconName; // its "Icon" (a theme name or a path)
    // The name its processes carry: the file name of its TryExec program, else of its Exec
    // program. This is what a quit action asks to quit.
    QString programName;
};

// Where the desktop keeps its applications' entries, the user's first:
// $XDG_DATA_HOME/applications (~/.local/share/applications), then each folder of
// $XDG_DATA_DIRS (/usr/local/share:/usr/share) followed by /applications.
QStringList desktopApplicationFolders();

// The applications of the entries in the folders and their subfolders, by name. An entry of the
// same file name (below its folder) in an earlier folder hides the later ones; entries that are
// hidden, aren't applications, aren't shown or name no program are left out.
QList<DesktopApplication> installedApplications(const QStringList& folders);

// The file name of the program an entry's Exec line starts ("env" and its settings skipped),
// quotes taken off; empty when the line names none.
QString programNameOfExec(const QString& exec);

} // namespace vorn::editor
