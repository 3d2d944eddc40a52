#pragma once

#include "core/fs/AttributeSwitches.h"
#include "core/fs/XattrIO.h"
#include "core/fs/XattrSet.h"
#include "core/util/Result.h"

#include <QString>

namespace vorn::fs {

// Whether an attribute travels as a plain extended attribute. Never: the resource fork (copied
// as a fork), the access control lists (copied as lists), security.* and other system names,
// trusted.* unless root; the Finder information neither when "ExcludeFinderInfoXattr" is set.
bool isCopiedAsXattr(std::string_view name, const AttributeSwitches& switches, bool processIsRoot);

// All attributes of an object that travel as attributes, never following a final symbolic link.
// The first failure ends the read: there is no partial result. An attribute removed while it is
// being read is simply not there; one that can't be read but is the Finder information is left
// out.
Result<XattrSet> readXattrs(FsObject object, const AttributeSwitches& switches);
Result<XattrSet> xattrsAtPath(const QString& path,
                              const AttributeSwitches& switches = AttributeSwitches::current());

// Creates or replaces each attribute of the set that travels as an attribute; attributes the
// object has and the set lacks stay. A file system without attributes (ENOTSUP) is no failure,
// nor is a Finder information it refuses. Objects other than files and folders can't take
// user.* attributes: say so and those are passed over.
Status writeXattrs(FsObject object, const XattrSet& set, const AttributeSwitches& switches,
                   bool takesUserXattrs = true);
Status setXattrsAtPath(const QString& path, const XattrSet& set,
                       const AttributeSwitches& switches = AttributeSwitches::current());

} // namespace vorn::fs
