/*
 * Draws widgets into images, to count pixels of a colour or to save pictures under a light and a
 * dark palette. The dark picture relies on a scoped palette that changes the application and its
 * windows, then puts both back when it is destroyed.
 */
#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace vorn::test {

QPalette darkSchemePalette() {
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, QColor color) {
        p.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, QColor(50, 50, 50));
    set(QPalette::WindowText, QColor(240, 240, 240));
    set(QPalette::Base, QColor(36, 36, 36));
    set(QPalette::AlternateBase, QColor(44, 44, 44));
    set(QPalette::Text, QColor(240, 240, 240));
    set(QPalette::Button, QColor(60, 60, 60));
    set(QPalette::ButtonText, QColor(240, 240, 240));
    set(QPalette::BrightText, QColor(75, 75, 75));
    set(QPalette::Light, QColor(75, 75, 75));
    set(QPalette::Midlight, QColor(62, 62, 62));
    set(QPalette::Mid, QColor(33, 33, 33));
    set(QPalette::Dark, QColor(25, 25, 25));
    set(QPalette::Shadow, QColor(0, 0, 0));
    set(QPalette::Highlight, QColor(48, 140, 198));
    set(QPalette::HighlightedText, QColor(255, 255, 255));
    set(QPalette::Link, QColor(120, 180, 255));
    set(QPalette::ToolTipBase, QColor(60, 60, 60));
    set(QPalette::ToolTipText, QColor(240, 240, 240));
    set(QPalette::PlaceholderText, QColor(150, 150, 150));
    // These come after the calls for all colour groups, which would otherwise overwrite the
    // disabled greys.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    return p;
}

ScopedApplicationPalette::ScopedApplicationPalette(const QPalette& palette)
    : previous_(QApplication::palette()) {
    QApplication::setPalette(palette);
    // Windows and sheets with a palette of their own take it too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->testAttribute(Qt::WA_SetPalette)) {
            // The window's palette has to be read before the next line replaces it.
            own_.append({window, window->palette()});
            window->setPalette(palette);
        }
    // Delivers the pending palette changes and repaints before the caller draws anything.
    QApplication::processEvents();
}

ScopedApplicationPalette::~ScopedApplicationPalette() {
    QApplication::setPalette(previous_);
    // A window deleted in the meantime has left a null QPointer and is passed over.
    for (const auto& [window, palette] : own_)
        if (window) window->setPalette(palette);
    QApplication::processEvents();
}

int pixelsOfColour(QWidget& widget, const QColor& colour) {
    // RGB32 keeps the alpha byte at 0xff, as rgb() does, so whole pixels can be compared as one
    // number.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += line[x] == wanted ? 1 : 0;
    }
    return count;
}

bool saveScreenshot(QWidget& window, const QString& name) {
    // The caller must have shown the window; one that isn't exposed within Qt's default timeout
    // gives false.
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    QTest::qWait(50);
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    if (!QDir().mkpath(folder)) return false;
    return window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool saveLightAndDarkScreenshots(QWidget& window, const QString& name) {
    bool saved = saveScreenshot(window, name + QStringLiteral("-light"));
    // Lives until the function returns, so the dark picture is taken before the old palettes come
    // back.
    ScopedApplicationPalette dark(darkSchemePalette());
    // The call stands left of && so that the dark picture is still tried when the light one
    // failed.
    return saveScreenshot(window, name + QStringLiteral("-dark")) && saved;
}

} // namespace vorn::test
