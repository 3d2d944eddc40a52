#pragma once

class QWidget;

namespace vorn::app {

// A part of the main window that another library builds: the shell asks it for its widget once
// and places it. The widget belongs to the pane; the pane goes before the window does.
class Pane {
public:
    virtual ~Pane() = default;
    virtual QWidget* widget() = 0;
};

} // namespace vorn::app
