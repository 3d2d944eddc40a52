#pragma once

#include "support/QtPrinters.h"

#include <QString>

namespace vorn::test {

// A temporary folder on a disk-backed file system (xattrs and ACLs work there), removed with
// everything in it when it goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& relative) const;

    // Writes a file (making its folders), returning its full path.
    QString writeFile(const QString& relative, const QByteArray& contents) const;
    QString makeFolder(const QString& relative) const;

    // Has every folder made from now on told to `note` (the Sweeper keeps them).
    static void whenMade(void (*note)(const QString& path));

private:
    QString path_;
};

// True when the folder's file system accepts user.* extended attributes.
bool supportsUserXattrs(const QString& folder);

} // namespace vorn::test
