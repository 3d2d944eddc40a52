#pragma once

#include <QWidget>

namespace vorn::widgets {

// A plain view whose origin is its top-left corner, placed by .ui files. Every Qt widget already
// counts from the top left, so it adds nothing to QWidget but its name.
class FlippedView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace vorn::widgets
