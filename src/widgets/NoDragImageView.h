#pragma once

#include <QLabel>

namespace vorn::widgets {

// An image view that accepts no drops, placed by .ui files where an image shows but must not
// be replaced by dragging another onto it.
class NoDragImageView : public QLabel {
    Q_OBJECT

public:
    explicit NoDragImageView(QWidget* parent = nullptr);
};

} // namespace vorn::widgets
