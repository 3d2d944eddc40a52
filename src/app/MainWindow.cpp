/*
 * Builds a window titled "Vorn Pro", 900 by 600, whose whole centre is one centred, translatable
 * label.
 */
#include "app/MainWindow.h"

#include <QLabel>

namespace vorn::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Vorn Pro"));
    auto* placeholder = new QLabel(tr("No scripts yet."), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    resize(900, 600);
}

} // namespace vorn::app
