#include "WalkHook.h"

#include "support/Screenshots.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace vorn::test {

namespace {

QString plain(QString text) {
    return text.remove(QLatin1Char('&'))
        .remove(QStringLiteral("…"))
        .remove(QStringLiteral("..."))
        .trimmed();
}

QString textOf(const QWidget* widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return plain(button->text());
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return spin->text();
    if (auto* box = qobject_cast<const QComboBox*>(widget)) return box->currentText();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (widget->isWindow()) return widget->windowTitle();
    // A widget that paints its own text tells it to assistive technology, or in its tip.
    const QString told =
        widget->accessibleName().isEmpty() ? widget->toolTip() : widget->accessibleName();
    return QString(told).replace(QLatin1Char('\n'), QStringLiteral(" / "));
}

QList<QWidget*> shownWindows() {
    QList<QWidget*> windows;
    // The top modal window first: a target in it is the one a user could reach.
    if (QWidget* modal = QApplication::activeModalWidget()) windows << modal;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !windows.contains(window)) windows << window;
    return windows;
}

// The view's current row, where the keys act, ends in "[current]".
void describeRows(const QAbstractItemView& view, const QModelIndex& parent, int depth,
                  QString* out) {
    if (depth > 6) return;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(parent) && row < 200; ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(parent); ++column)
            cells << model->index(row, column, parent)
                         .data()
                         .toString()
                         .replace(QLatin1Char('\n'), QStringLiteral(" / "));
        const QModelIndex first = model->index(row, 0, parent);
        const bool current =
            view.currentIndex().isValid() && view.currentIndex().siblingAtColumn(0) == first;
        *out += QString(depth * 2 + 4, QLatin1Char(' ')) + QStringLiteral("| ") +
                cells.join(QStringLiteral(" | ")) +
                (current ? QStringLiteral(" [current]") : QString()) + QLatin1Char('\n');
        describeRows(view, first, depth + 1, out);
    }
}

void describeWidget(const QWidget* widget, int depth, QString* out) {
    if (!widget->isVisible()) return;
    QString line = QString(depth * 2, QLatin1Char(' ')) +
                   QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) line += QStringLiteral(" #") + widget->objectName();
    if (widget->hasFocus()) line += QStringLiteral(" [focus]");
    // A widget squeezed to nothing is shown only in name.
    if (widget->width() <= 1 || widget->height() <= 1) line += QStringLiteral(" [no room]");
    if (const QString text = textOf(widget); !text.isEmpty())
        line += QStringLiteral(" \"") + text + QLatin1Char('"');
    if (!widget->isEnabled()) line += QStringLiteral(" [disabled]");
    // A label's link reached with Tab is its selected text.
    if (auto* label = qobject_cast<const QLabel*>(widget); label && label->hasSelectedText())
        line += QStringLiteral(" [selected \"%1\"]").arg(label->selectedText());
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->isChecked())
        line += QStringLiteral(" [checked]");
    if (auto* tabs = qobject_cast<const QTabBar*>(widget)) {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << plain(tabs->tabText(i));
        line += QStringLiteral(" tabs: ") + titles.join(QStringLiteral(", "));
    }
    *out += line + QLatin1Char('\n');
    if (auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model())
        describeRows(*view, view->rootIndex(), 0, out);
    for (QObject* child : widget->children())
        if (auto* childWidget = qobject_cast<QWidget*>(child);
            childWidget && !childWidget->isWindow())
            describeWidget(childWidget, depth + 1, out);
}

QWidget* findIn(QWidget* widget, const QString& target) {
    if (!widget->isVisible()) return nullptr;
    if (widget->objectName() == target ||
        QLatin1String(widget->metaObject()->className()) == target ||
        (!target.isEmpty() && plain(textOf(widget)) == plain(target)))
        return widget;
    for (QObject* child : widget->children())
        if (auto* childWidget = qobject_cast<QWidget*>(child);
            childWidget && !childWidget->isWindow())
            if (QWidget* found = findIn(childWidget, target)) return found;
    return nullptr;
}

QModelIndex findRow(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text,
                    int column) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex cell = model->index(row, column, parent);
        // A cell of several lines is named by its first; "name*" names it by how it begins.
        const QString first = cell.data().toString().section(QLatin1Char('\n'), 0, 0);
        if (text.endsWith(QLatin1Char('*')) ? first.startsWith(text.chopped(1)) : first == text)
            return cell;
        if (const QModelIndex below = findRow(model, model->index(row, 0, parent), text, column);
            below.isValid())
            return below;
    }
    return {};
}

// Opens the row and every row below it, asking the model for rows it loads only when opened.
void expandAll(QTreeView* tree, const QModelIndex& index) {
    QAbstractItemModel* model = tree->model();
    if (model->canFetchMore(index)) model->fetchMore(index);
    tree->expand(index);
    for (int row = 0; row < model->rowCount(index); ++row)
        expandAll(tree, model->index(row, 0, index));
}

// Whether a key press would reach anything: QTest stops the program when it has nowhere to go.
bool keyboardReachesSomething() {
    return QWidget::keyboardGrabber() || QApplication::activePopupWidget() ||
           QGuiApplication::focusWindow() || QApplication::focusWidget() ||
           QApplication::activeWindow();
}

// A window manager activates another window when the active one closes; the offscreen platform
// has none, and the keyboard would reach nothing. The hook stands in for it: once the window
// that had the keyboard is gone, the top modal window, else the main window, else any shown
// window becomes the active one. Until a first window is active, the platform's own order holds.
bool hadActiveWindow = false;

void activateAsAWindowManagerWould() {
    const QWindow* focus = QGuiApplication::focusWindow();
    if ((focus && focus->isVisible()) || QApplication::activePopupWidget()) {
        hadActiveWindow = true;
        return;
    }
    if (!hadActiveWindow) return;
    QWidget* next = QApplication::activeModalWidget();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (!next && window->isVisible() && qobject_cast<QMainWindow*>(window)) next = window;
    for (QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        if (!next && window->isVisible() && type != Qt::Popup && type != Qt::ToolTip) next = window;
    }
    if (!next) return;
    next->activateWindow();
    hadActiveWindow = false;
}

// Whether text is being typed: every key press lets the program's events run, the hook's next
// actions among them, which wait until the whole text is in.
bool typing = false;

void later(std::function<void()> act) {
    QTimer::singleShot(0, qApp, [act = std::move(act)]() mutable {
        if (typing)
            later(std::move(act));
        else
            act();
    });
}

} // namespace

WalkHook::WalkHook(QObject* parent) : QObject(parent) {
    // A desktop session gives the program the user's icon theme; the offscreen platform gives
    // none, and every file would show the icon of an unknown one. The system's default theme
    // stands in for the user's.
    if (QIcon::themeName().isEmpty()) {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() +
                                   QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                             QStringLiteral("icons"),
                                                             QStandardPaths::LocateDirectory));
        QIcon::setThemeName(QStringLiteral("default"));
    }
    // A closed window may leave no focus window without a word: the stand-in for the window
    // manager hears of every change and looks every moment.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            [](QWindow* window) { hadActiveWindow = hadActiveWindow || window; });
    auto* windowManager = new QTimer(this);
    connect(windowManager, &QTimer::timeout, this, activateAsAWindowManagerWould);
    windowManager->start(100);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots);
    bus.registerService(QLatin1String(kWalkHookService));
}

QWidget* WalkHook::find(const QString& target) const {
    // "outer > inner": the inner one found within the outer, where a name alone is ambiguous.
    const QStringList path = target.split(QStringLiteral(" > "));
    for (QWidget* window : shownWindows()) {
        QWidget* found = window;
        for (const QString& step : path)
            if (found) found = findIn(found, step);
        if (found) return found;
    }
    return nullptr;
}

QString WalkHook::describe() {
    QString out;
    for (QWidget* window : shownWindows()) {
        if (auto* menu = qobject_cast<QMenu*>(window)) {
            // The entry the keys stand on (Return would choose it) ends in "[highlighted]".
            QStringList items;
            for (QAction* action : menu->actions())
                items << plain(action->text()) +
                             (action->isEnabled() ? QString() : QStringLiteral(" [disabled]")) +
                             (action == menu->activeAction() ? QStringLiteral(" [highlighted]")
                                                             : QString());
            out += QStringLiteral("QMenu: ") + items.join(QStringLiteral(", ")) + QLatin1Char('\n');
            continue;
        }
        describeWidget(window, 0, &out);
    }
    return out;
}

bool WalkHook::click(const QString& target) {
    QPointer<QWidget> widget = find(target);
    if (!widget || !widget->isEnabled()) return false;
    later([widget] {
        if (!widget) return;
        if (auto* button = qobject_cast<QAbstractButton*>(widget.data()))
            button->click();
        else
            QTest::mouseClick(widget, Qt::LeftButton);
    });
    return true;
}

bool WalkHook::key(const QString& target, const QString& sequence) {
    const QKeySequence keys = QKeySequence::fromString(sequence);
    if (keys.isEmpty()) return false;
    const QKeyCombination combination = keys[0];
    if (target.isEmpty()) {
        // No widget named: QTest sends the key where the platform would, a menu's grab first.
        if (!keyboardReachesSomething()) return false;
        later([combination] {
            if (keyboardReachesSomething())
                QTest::keyClick(static_cast<QWidget*>(nullptr), combination.key(),
                                combination.keyboardModifiers());
        });
        return true;
    }
    QPointer<QWidget> widget = find(target);
    if (!widget) return false;
    later([widget, combination] {
        if (widget) QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    });
    return true;
}

bool WalkHook::keys(const QString& text) {
    if (text.isEmpty() || !keyboardReachesSomething()) return false;
    later([text] {
        typing = true;
        for (const QChar character : text)
            if (keyboardReachesSomething())
                QTest::keyClick(static_cast<QWidget*>(nullptr), character.toLatin1());
        typing = false;
    });
    return true;
}

bool WalkHook::type(const QString& target, const QString& text) {
    return typeIn(target, text, true);
}

bool WalkHook::fill(const QString& target, const QString& text) {
    return typeIn(target, text, false);
}

bool WalkHook::typeIn(const QString& target, const QString& text, bool thenReturn) {
    QPointer<QWidget> widget = target.isEmpty() ? QApplication::focusWidget() : find(target);
    if (!widget || !widget->isEnabled()) return false;
    later([widget, text, thenReturn] {
        if (!widget) return;
        widget->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(widget.data())) edit->selectAll();
        if (auto* date = qobject_cast<QDateTimeEdit*>(widget.data())) {
            // Typed over from its first field on, each field moving on to the next once full.
            date->setCurrentSectionIndex(0);
            date->setSelectedSection(date->currentSection());
        } else {
            if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget.data())) spin->selectAll();
            QTest::keyClick(widget, Qt::Key_Backspace);
        }
        QTest::keyClicks(widget, text);
        if (thenReturn) QTest::keyClick(widget, Qt::Key_Return);
    });
    return true;
}

bool WalkHook::trigger(const QString& text) {
    // Menus shown now first: a context menu's action is the one meant.
    QList<QWidget*> owners = shownWindows();
    for (QWidget* window : QApplication::allWidgets())
        if (!owners.contains(window)) owners << window;
    for (QWidget* owner : owners)
        for (QAction* action : owner->actions())
            if (plain(action->text()) == plain(text) && action->isEnabled()) {
                QPointer<QAction> chosen = action;
                QPointer<QMenu> menu = qobject_cast<QMenu*>(owner);
                later([chosen, menu] {
                    if (menu && menu->isVisible()) menu->hide();
                    if (chosen) chosen->trigger();
                });
                return true;
            }
    return false;
}

bool WalkHook::row(const QString& target, const QString& text, int column, const QString& how) {
    auto* view = qobject_cast<QAbstractItemView*>(find(target));
    if (!view || !view->model()) return false;
    const QModelIndex cell = findRow(view->model(), view->rootIndex(), text, column);
    if (!cell.isValid()) return false;
    QPointer<QAbstractItemView> shown = view;
    // "click:1": the row's cell in column 1 is the one acted on.
    const QString action = how.section(QLatin1Char(':'), 0, 0);
    const QPersistentModelIndex index(
        how.contains(QLatin1Char(':'))
            ? cell.siblingAtColumn(how.section(QLatin1Char(':'), 1).toInt())
            : cell);
    later([shown, index, how = action] {
        if (!shown || !index.isValid()) return;
        shown->scrollTo(index);
        shown->setCurrentIndex(index);
        const QPoint at = shown->visualRect(index).center();
        if (how == QLatin1String("click"))
            QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, at);
        else if (how == QLatin1String("double")) {
            // A double click is a press and release, then the second press.
            QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(shown->viewport(), Qt::LeftButton, {}, at);
        } else if (how == QLatin1String("expand")) {
            if (auto* tree = qobject_cast<QTreeView*>(shown.data())) expandAll(tree, index);
        } else if (how == QLatin1String("menu")) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    shown->viewport()->mapToGlobal(at));
            QApplication::sendEvent(shown->viewport(), &event);
        }
    });
    return true;
}

bool WalkHook::choose(const QString& target, const QString& text) {
    QWidget* found = find(target);
    if (auto* tabWidget = qobject_cast<QTabWidget*>(found)) found = tabWidget->tabBar();
    if (QPointer<QTabBar> tabs = qobject_cast<QTabBar*>(found)) {
        int index = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (plain(tabs->tabText(i)) == plain(text)) index = i;
        if (index < 0 || !tabs->isTabEnabled(index)) return false;
        later([tabs, index] {
            if (!tabs) return;
            // Clicked where it shows; a tab scrolled out of sight is reached as the arrows would.
            const QRect tab = tabs->tabRect(index);
            if (tabs->rect().contains(tab))
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tab.center());
            else
                tabs->setCurrentIndex(index);
        });
        return true;
    }
    QPointer<QComboBox> box = qobject_cast<QComboBox*>(found);
    if (!box) return false;
    const int index = box->findText(text);
    if (index < 0) return false;
    later([box, index] {
        if (!box) return;
        box->setCurrentIndex(index);
        emit box->activated(index);
    });
    return true;
}

bool WalkHook::chooseFile(const QString& path) {
    QPointer<QFileDialog> dialog;
    for (QWidget* window : shownWindows())
        if (auto* files = qobject_cast<QFileDialog*>(window)) dialog = files;
    if (!dialog) return false;
    later([dialog, path] {
        if (!dialog) return;
        // A folder is chosen as a user does it: opened, with no name typed.
        if (QFileInfo(path).isDir()) {
            dialog->setDirectory(path);
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->clear();
        } else {
            dialog->selectFile(path);
        }
        QMetaObject::invokeMethod(dialog, "accept");
    });
    return true;
}

bool WalkHook::grab(const QString& file) {
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (!window)
        for (QWidget* shown : shownWindows())
            if (qobject_cast<QMainWindow*>(shown)) window = shown;
    return window && window->grab().save(file, "PNG");
}

bool WalkHook::grabDark(const QString& file) {
    ScopedApplicationPalette dark(darkSchemePalette());
    return grab(file);
}

// The plugin Qt loads when QT_QPA_GENERIC_PLUGINS names it.
class WalkHookPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "walkhook.json")

public:
    QObject* create(const QString&, const QString&) override { return new WalkHook(); }
};

} // namespace vorn::test

#include "WalkHook.moc"
