#pragma once

#include "widgets/DeletingOutlineView.h"

namespace vorn::editor {

// The editor's outlines that delete their selected rows with the keys every list uses.
class DeletingOutlineView : public widgets::DeletingOutlineView {
    Q_OBJECT
public:
    using widgets::DeletingOutlineView::DeletingOutlineView;
};

} // namespace vorn::editor
