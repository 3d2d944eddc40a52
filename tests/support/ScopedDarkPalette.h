#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

namespace vorn::test {

// The application in a dark palette while this lives, for pictures of windows in a dark theme;
// the palette before it comes back after.
class ScopedDarkPalette {
public:
    ScopedDarkPalette() : before_(QApplication::palette()) {
        QPalette dark;
        const auto set = [&dark](QPalette::ColorRole role, const char* color) {
            dark.setColor(QPalette::All, role, QColor(QLatin1String(color)));
        };
        set(QPalette::Window, "#2b2d31");
        set(QPalette::WindowText, "#e8e8e8");
        set(QPalette::Base, "#1f2023");
        set(QPalette::AlternateBase, "#26282c");
        set(QPalette::Text, "#e8e8e8");
        set(QPalette::PlaceholderText, "#9a9a9a");
        set(QPalette::Button, "#35373c");
        set(QPalette::ButtonText, "#e8e8e8");
        set(QPalette::BrightText, "#ffffff");
        set(QPalette::Light, "#55585e");
        set(QPalette::Midlight, "#44474c");
        set(QPalette::Mid, "#3c3f44");
        set(QPalette::Dark, "#18191b");
        set(QPalette::Shadow, "#000000");
        set(QPalette::Highlight, "#3d6aa8");
        set(QPalette::HighlightedText, "#ffffff");
        set(QPalette::ToolTipBase, "#2b2d31");
        set(QPalette::ToolTipText, "#e8e8e8");
        set(QPalette::Link, "#7aa7e8");
        apply(dark);
    }
    ~ScopedDarkPalette() { apply(before_); }
    ScopedDarkPalette(const ScopedDarkPalette&) = delete;
    ScopedDarkPalette& operator=(const ScopedDarkPalette&) = delete;

private:
    // Every widget takes it at once, top-level windows and sheets that keep their own too.
    static void apply(const QPalette& palette) {
        QApplication::setPalette(palette);
        for (QWidget* widget : QApplication::topLevelWidgets()) widget->setPalette(palette);
        QApplication::processEvents();
    }
    QPalette before_;
};

} // namespace vorn::test
