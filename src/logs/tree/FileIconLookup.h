#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn::logs {

// The theme icon names of a file, found on a thread of its own: looking at a file can block
// for as long as its file system does (a hung network or FUSE mount), and the window must go
// on answering meanwhile. One lookup at a time, in the order asked; a lookup stuck on a hung
// mount holds up the ones behind it, never the caller. Asked on the main thread, which gets
// the answers.
class FileIconLookup {
public:
    // The icon names of the first of `paths` that exists ("folder" for a folder, else its
    // file type's icon and generic icon), or an empty list when none exists, handed to
    // `answer` on the thread of `context`; nothing when `context` is gone by then.
    static void lookUp(QStringList paths, QObject* context,
                       std::function<void(const QStringList& iconNames)> answer);
};

// The theme icon names for a file named `name`, from its name alone (never touching a file):
// its type's icon and generic icon, or an empty list when the name tells nothing.
QStringList iconNamesForFileName(const QString& name);

} // namespace vorn::logs
