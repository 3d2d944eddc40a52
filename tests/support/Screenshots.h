#pragma once

#include <QList>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

namespace vorn::test {

// A dark scheme as desktops give it: light text on dark grey, a blue highlight, and BrightText
// a grey as dark as the highlight (as Qt's own dark Fusion scheme has it).
QPalette darkSchemePalette();

// Sets the application's palette, and that of every window with a palette of its own, for as long
// as it lives, then the ones before it again.
class ScopedApplicationPalette {
public:
    explicit ScopedApplicationPalette(const QPalette& palette);
    ~ScopedApplicationPalette();
    ScopedApplicationPalette(const ScopedApplicationPalette&) = delete;
    ScopedApplicationPalette& operator=(const ScopedApplicationPalette&) = delete;

private:
    QPalette previous_;
    QList<std::pair<QPointer<QWidget>, QPalette>> own_;
};

// How many pixels of the widget, as it is drawn now, have exactly the colour.
int pixelsOfColour(QWidget& widget, const QColor& colour);

// Writes the window as it is drawn now to screenshots/<name>.png in the build tree; false when
// it can't be written.
bool saveScreenshot(QWidget& window, const QString& name);

// The same twice: <name>-light.png under the application's palette and <name>-dark.png under
// the dark scheme.
bool saveLightAndDarkScreenshots(QWidget& window, const QString& name);

} // namespace vorn::test
