/*
 * Builds an image label that turns away whatever is dragged onto it.
 */
#include "widgets/NoDragImageView.h"

namespace vorn::widgets {

NoDragImageView::NoDragImageView(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(false);
}

} // namespace vorn::widgets
