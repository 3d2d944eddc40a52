/*
 * Declares a top-level window whose contents are built in its constructor.
 */
#pragma once

#include <QMainWindow>

namespace vorn::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace vorn::app
