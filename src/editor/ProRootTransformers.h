#pragma once

#include "app/AttributedText.h"

#include <QString>

namespace vorn::model {
class Root;
}

namespace vorn::editor {

// The texts of the roots table's columns.
// The root's description with its icon in front, " (Source)" after the master root's.
app::AttributedText rootTruncationText(const model::Root& root);

} // namespace vorn::editor
