#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace vorn::test {

// Loaded into the real program by the tests only (as a Qt generic plugin), it lets a test
// process look at the program's windows and act in them over the session bus, on service
// kWalkHookService at path "/". Each action is only queued: one that opens a modal window
// never holds the caller's reply, and the caller waits for what it expects to see.
inline constexpr const char* kWalkHookService = "org.vorn.test.WalkHook";

class WalkHook : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.test.WalkHook")

public:
    explicit WalkHook(QObject* parent = nullptr);

public slots:
    // Every shown window's widgets, one a line, indented by depth: class, name, text, and the
    // rows of item views. What a test looks for is read from here.
    QString describe();
    // The widget whose name, class, text or title is `target`, clicked (buttons) or given a
    // mouse click. False when no shown widget matches. Every target may be a path,
    // "outer > inner": the inner widget looked for within the outer one.
    bool click(const QString& target);
    // The shown line edit or spin box `target` (the focused widget when empty) emptied and
    // given `text` by key presses, then Return.
    bool type(const QString& target, const QString& text);
    // The same without the Return, which in a dialog would accept it.
    bool fill(const QString& target, const QString& text);
    // The key `sequence` ("F2", "Ctrl+S"...) pressed in `target`; with `target` empty, where the
    // keyboard is: an open menu, else the active window's focused widget, as a user's key press
    // goes (the window's shortcuts included).
    bool key(const QString& target, const QString& sequence);
    // The text typed there, a key press for each character: nothing is set but by the keys.
    bool keys(const QString& text);
    // The first action (menus, tool bars, context menus) whose text is `text`, triggered.
    bool trigger(const QString& text);
    // In the item view `target`, the row whose cell of `column` shows `text`: selected, and
    // clicked, double-clicked, given its context menu or opened with all below it by `how`
    // ("select", "click", "double", "menu", "expand"); "click:2" acts on the row's cell in
    // column 2. A `text` ending in "*" matches the cells that begin with the rest.
    bool row(const QString& target, const QString& text, int column, const QString& how);
    // The shown combo box `target` set to the item `text`, or the tab `text` of the tab bar or
    // tab widget `target` clicked, as a user's choice.
    bool choose(const QString& target, const QString& text);
    // The shown file dialog chooses `path` and is accepted.
    bool chooseFile(const QString& path);
    // The top modal window, else the active one, else the main window, drawn into a PNG file.
    bool grab(const QString& file);
    // The same drawn under the dark scheme of the screenshots (support/Screenshots.h); the
    // program's own palette is back once it is drawn.
    bool grabDark(const QString& file);

private:
    QWidget* find(const QString& target) const;
    bool typeIn(const QString& target, const QString& text, bool thenReturn);
};

} // namespace vorn::test
