/*
 * Reads the local paths of a drag and decides whether its first one is a folder that can be taken,
 * and with which action.
 */
#include "editor/base/FolderDrops.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace vorn::editor {

QStringList draggedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

Qt::DropAction folderDropAction(Qt::DropActions offered) {
    // An offer of copy and move gives copy; an offer of move alone gives IgnoreAction, which
    // droppedFolder treats as a refusal.
    if (offered & Qt::LinkAction) return Qt::LinkAction;
    if (offered & Qt::CopyAction) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

QString droppedFolder(const QDropEvent& event) {
    const QStringList paths = draggedPaths(event.mimeData());
    // Only the first path counts: a file followed by a folder is refused.
    if (paths.isEmpty() || !isFolder(paths.first())) return {};
    if (folderDropAction(event.possibleActions()) == Qt::IgnoreAction) return {};
    return paths.first();
}

} // namespace vorn::editor
