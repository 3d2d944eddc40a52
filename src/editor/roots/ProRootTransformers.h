#pragma once

#include <QString>

namespace vorn::model {
class Root;
}

namespace vorn::editor {

// The texts of the roots table's columns.
// The root's description, " (Source)" after the master root's.
QString rootTruncationText(const model::Root& root);

} // namespace vorn::editor
