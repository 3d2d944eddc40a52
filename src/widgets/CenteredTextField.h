#pragma once

#include <QLabel>

namespace vorn::widgets {

// A text that draws nothing but itself, vertically centred in the field: its wrapped height is
// measured and the drawing moved down by half of what is left, or up by half the excess when the
// text is taller than the field, so that its middle shows. No frame, no background.
class CenteredTextField : public QLabel {
    Q_OBJECT

public:
    explicit CenteredTextField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorn::widgets
