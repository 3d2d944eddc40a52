#include "app/window/WindowBounds.h"

#include <QWidget>

namespace vorn::app {

void restoreWindowBounds(QWidget& window, const QByteArray& bounds, const QString& platformName) {
    if (bounds.isEmpty()) return;
    // The saved size, read through a window that is never shown.
    QWidget probe;
    if (!probe.restoreGeometry(bounds)) return;
    const QSize minimum = window.minimumSize();
    if (probe.width() <= minimum.width() || probe.height() <= minimum.height()) return;
    if (platformName.startsWith(QLatin1String("wayland")))
        window.resize(probe.size());
    else
        window.restoreGeometry(bounds);
}

} // namespace vorn::app
