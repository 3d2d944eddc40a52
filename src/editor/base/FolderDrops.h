#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

class QDropEvent;
class QMimeData;

namespace vorn::editor {

// What folder drops on the editor's wells, lists and content areas read of a drag.

// The local paths of the drag's file URLs, in order.
QStringList draggedPaths(const QMimeData* data);
// Whether the path is a folder, links followed.
bool isFolder(const QString& path);
// The action a folder drop is taken with: link when the source offers it, else copy. Never
// move: a source may delete what it "moved", and the folder must stay where it is. Qt::IgnoreAction
// when the source offers neither.
Qt::DropAction folderDropAction(Qt::DropActions offered);
// The folder a drag brings (its first file, when that is a folder) if the drag offers an action
// a folder drop is taken with; empty otherwise.
QString droppedFolder(const QDropEvent& event);

} // namespace vorn::editor
