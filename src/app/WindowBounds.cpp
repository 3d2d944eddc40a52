#include "app/WindowBounds.h"

#include <QWidget>

namespace vorn::app {

void restoreWindowBounds(QWidget& window, const QByteArray& bounds, const QString& platformName) {
    if (bounds.isEmpty()) return;
    if (!platformName.startsWith(QLatin1String("wayland"))) {
        window.restoreGeometry(bounds);
        return;
    }
    // The saved size alone, read through a window that is never shown.
    QWidget probe;
    if (probe.restoreGeometry(bounds)) window.resize(probe.size());
}

} // namespace vorn::app
