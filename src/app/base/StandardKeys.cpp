/*
 * Supplies the shortcut keys of standard commands, with fixed ones where the platform gives none,
 * and builds a window's closing action from them.
 */
#include "app/base/StandardKeys.h"

#include <QAction>
#include <QWidget>

namespace vorn::app {

QList<QKeySequence> standardKeys(QKeySequence::StandardKey key) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (!keys.isEmpty()) return keys;
    switch (key) {
    case QKeySequence::Quit: return {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    case QKeySequence::Close: return {QKeySequence(Qt::CTRL | Qt::Key_W)};
    case QKeySequence::Cancel: return {QKeySequence(Qt::Key_Escape)};
    default: return {};
    }
}

void closeWithStandardKeys(QWidget& window) {
    auto* close = new QAction(&window);
    close->setObjectName(QStringLiteral("closeWindowKeys"));
    // With no bindings from the platform this gives Ctrl+W, then Escape.
    close->setShortcuts(standardKeys(QKeySequence::Close) + standardKeys(QKeySequence::Cancel));
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);
    // The shortcuts work only once the action is added to a widget; being its parent alone isn't
    // enough.
    window.addAction(close);
}

} // namespace vorn::app
