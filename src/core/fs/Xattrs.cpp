/*
 * Moves extended attributes between objects and an XattrSet. Reading lists the names, then fetches
 * the values of those isCopiedAsXattr lets through; writing applies the same filter again, so a
 * set filled some other way can't bring in an excluded name. The two path functions encode the
 * path and hand over to these.
 */
#include "core/fs/Xattrs.h"

#include "core/fs/XattrErrors.h"
#include "core/fs/XattrNames.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace vorn::fs {

bool isCopiedAsXattr(std::string_view name, const AttributeSwitches& switches, bool processIsRoot) {
    switch (xattrRole(name, processIsRoot)) {
    case XattrRole::Plain:
    case XattrRole::CreationDate:
        return true;
    case XattrRole::FinderInfo:
        return !switches.excludeFinderInfoXattr;
    default:
        return false;
    }
}

Result<XattrSet> readXattrs(FsObject object, const AttributeSwitches& switches) {
    const bool root = geteuid() == 0;
    ByteBuffer& names = ByteBuffer::forNames();
    const ssize_t listSize = xattrio::listNames(object, names);
    if (listSize < 0) {
        if (errno == ENOTSUP) return XattrSet();
        return xattrListError(object.path, errno);
    }

    XattrSet set;
    // A second buffer, because the list of names is still being walked while values are read.
    ByteBuffer& value = ByteBuffer::forValues();
    std::optional<Error> failure;
    forEachXattrName(names.data(), size_t(listSize), [&](std::string_view name) {
        // The walk over the names can't be broken off, so after a failure the rest are passed over
        // here.
        if (failure || !isCopiedAsXattr(name, switches, root)) return;
        const ssize_t n = xattrio::readValue(object, name.data(), value);
        if (n >= 0) {
            // The set copies the bytes, as the next read overwrites the buffer.
            set.set(name, std::string_view(value.data(), size_t(n)));
        } else if (errno != ENODATA && name != xattrName::kFinderInfo) {
            failure = xattrReadError(object.path, name, errno);
        }
    });
    if (failure) return *failure;
    return set;
}

Result<XattrSet> xattrsAtPath(const QString& path, const AttributeSwitches& switches) {
    // Held in a variable because FsObject keeps only a pointer to these bytes.
    const QByteArray native = QFile::encodeName(path);
    return readXattrs(FsObject{-1, native.constData()}, switches);
}

Status writeXattrs(FsObject object, const XattrSet& set, const AttributeSwitches& switches,
                   bool takesUserXattrs) {
    const bool root = geteuid() == 0;
    for (const XattrSet::Entry e : set) {
        if (!isCopiedAsXattr(e.name, switches, root)) continue;
        if (!takesUserXattrs && e.name.starts_with("user.")) continue;
        // Names in a set have no terminating NUL; the overload taking a string_view adds it.
        if (xattrio::writeValue(object, e.name, e.value) == 0) continue;
        if (errno == ENOTSUP || e.name == xattrName::kFinderInfo) continue;
        // Attributes written before this one stay on the object.
        return xattrWriteError(object.path, e.name, errno);
    }
    return {};
}

Status setXattrsAtPath(const QString& path, const XattrSet& set,
                       const AttributeSwitches& switches) {
    const QByteArray native = QFile::encodeName(path);
    return writeXattrs(FsObject{-1, native.constData()}, set, switches);
}

} // namespace vorn::fs
