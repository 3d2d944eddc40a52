#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace vorn::app {

// Puts a window where and as large as saved bounds (QWidget::saveGeometry) say. On Wayland a
// program doesn't place its windows, so there only the size is taken. Bounds no larger than the
// window's minimum size in both directions are ignored.
void restoreWindowBounds(QWidget& window, const QByteArray& bounds, const QString& platformName);

} // namespace vorn::app
