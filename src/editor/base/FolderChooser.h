#pragma once

#include <QString>

class QWidget;

namespace vorn::editor {

// The open panel of the wells and the root editor: one folder, new folders allowed, hidden
// folders shown. Empty when the user cancels.
QString chooseFolder(QWidget* parent);

} // namespace vorn::editor
