#pragma once

class QWidget;

namespace vorn::widgets {

class KQSplitSubview;

// A pane of a split view that the content fills edge to edge, however the pane is resized. The
// pane takes the content as its child.
KQSplitSubview* filledSplitPane(QWidget* content);

} // namespace vorn::widgets
