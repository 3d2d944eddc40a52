#include "app/startup/DamagedStore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace vorn::app {

namespace {

const QString kJournalSuffix = QStringLiteral("-journal");

// Renames without ever replacing what is at the destination. EEXIST when something is there.
int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a second link, then the old name goes.
    if (::link(source.constData(), target.constData()) != 0) return errno;
    ::unlink(source.constData());
    return 0;
}

bool taken(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink() ||
           QFileInfo::exists(path + kJournalSuffix);
}

} // namespace

Result<QString> moveDamagedStoreAside(const QString& storePath) {
    const QString journal = storePath + kJournalSuffix;
    const bool hasJournal = QFileInfo::exists(journal);
    for (int generation = 0;; ++generation) {
        const QString target = storePath + QStringLiteral(".corrupt") +
                               (generation ? QStringLiteral("-%1").arg(generation) : QString());
        if (taken(target)) continue;
        // The journal first: a fresh store must never find the old one's journal beside it.
        if (hasJournal) {
            const int moved = renameNoReplace(journal, target + kJournalSuffix);
            if (moved == EEXIST) continue;
            if (moved != 0)
                return Error::posix(moved, QStringLiteral("5F6B130E-6F18-4514-AA3D-3595DE3E3367"),
                                    QStringLiteral("Couldn't move %1 aside").arg(journal));
        }
        const int moved = renameNoReplace(storePath, target);
        if (moved == 0) return target;
        if (hasJournal) renameNoReplace(target + kJournalSuffix, journal);
        if (moved == EEXIST) continue;
        return Error::posix(moved, QStringLiteral("09B5E130-D3AB-4CAC-BDCC-2F210096EC0B"),
                            QStringLiteral("Couldn't move %1 aside").arg(storePath));
    }
}

} // namespace vorn::app
