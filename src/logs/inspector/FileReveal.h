#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vorn::logs {

// Asks the desktop's file manager to show the file, selected, without waiting: its
// ShowItems call on the session bus, with the file's URI. When no file manager answers there
// (none owns the name, or the call fails), the file's folder is opened with xdg-open instead.
// An answer that doesn't come within a second is no news: nothing more is done. `done`, when
// given, hears on context's thread which way it went.
enum class RevealRoute {
    FileManager,  // the file manager took the call
    FolderOpened, // xdg-open was started on the folder
    Failed,       // neither could be asked
    NoAnswer,     // the file manager didn't answer in time
};
void revealInFileManager(const QString& path, QObject* context,
                         std::function<void(RevealRoute)> done = {});

} // namespace vorn::logs
