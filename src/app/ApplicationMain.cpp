/*
 * Names the application and its defaults before the main window is built, so code run by the
 * window finds them set, then returns the event loop's exit code.
 */
#include "app/ApplicationMain.h"

#include "app/MainWindow.h"
#include "core/util/UserDefaults.h"

#include <QApplication>

namespace vorn::app {

int applicationMain(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorn Pro"));
    QApplication::setOrganizationName(QStringLiteral("Vorn"));
    UserDefaults::setStandardProgram(QStringLiteral("Vorn Pro"));
    MainWindow window;
    window.show();
    return app.exec();
}

} // namespace vorn::app
