/*
 * Keeps Qt from filling the widget's background, so what lies beneath it stays visible.
 */
#include "widgets/SplitCursorZone.h"

namespace vorn::widgets {

SplitCursorZone::SplitCursorZone(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

} // namespace vorn::widgets
