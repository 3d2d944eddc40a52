#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

namespace vorn {

// Path texts as the model shows and joins them, without touching the file system.

// The path without trailing slashes, for comparing and joining: "/a/b/" and "/a/b//" give
// "/a/b"; "/" and "//" give "/" (the root folder keeps its one slash); "" gives "". "link/" names
// the link's target, and whoever works on the link itself wants "link". In place, on the
// caller's text.
QStringView withoutTrailingSlashes(QStringView path);
std::string_view withoutTrailingSlashes(std::string_view path);

// The last component: "/a/b/" gives "b", "/" gives "/", "" gives "".
QString lastPathComponent(const QString& path);

// The component appended with one "/" between: doubled slashes are collapsed and a trailing
// one dropped ("/a" + "/b/" gives "/a/b", "/" + "b" gives "/b", "/a" + "/" gives "/a").
// ".." is kept as written.
QString appendingPathComponent(const QString& base, const QString& component);

} // namespace vorn
