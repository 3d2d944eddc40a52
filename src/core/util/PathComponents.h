#pragma once

#include <QString>

namespace vorn {

// Path texts as the model shows and joins them, without touching the file system.

// The last component: "/a/b/" gives "b", "/" gives "/", "" gives "".
QString lastPathComponent(const QString& path);

// The component appended with one "/" between: doubled slashes are collapsed and a trailing
// one dropped ("/a" + "/b/" gives "/a/b", "/" + "b" gives "/b", "/a" + "/" gives "/a").
// ".." is kept as written.
QString appendingPathComponent(const QString& base, const QString& component);

} // namespace vorn
