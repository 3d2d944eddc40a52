#pragma once

#include <QWidget>

namespace vorn::widgets {

// A see-through child of a split view lying over a divider, or where dividers cross, that gives
// that place its cursor. It takes no clicks: they go on to the split view beneath.
class SplitCursorZone : public QWidget {
    Q_OBJECT

public:
    explicit SplitCursorZone(QWidget* parent = nullptr);
};

} // namespace vorn::widgets
