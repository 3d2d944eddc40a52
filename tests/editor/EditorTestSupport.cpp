/*
 * Stands in for the user in editor tests: it fakes drags by sending drag events straight to a
 * viewport, saves window pictures, and fills and reads the scripts list. dragRows turns a
 * selection into a payload and leaves the events to dropOn, which tests can also call with a
 * payload of their own. The fixture's add methods write to the store's context and then have the
 * delegate reload. The lookups read the arranged list, so they see its current order.
 */
#include "EditorTestSupport.h"

#include "core/store/ObjectContext.h"
#include "widgets/WidgetPixels.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace vorn::test {

bool dragRows(QAbstractItemView& from, const QList<int>& rows, QAbstractItemView& to, int toRow,
              Qt::KeyboardModifiers modifiers) {
    QItemSelection selection;
    for (int row : rows)
        selection.select(from.model()->index(row, 0), from.model()->index(row, 0));
    // Replaces whatever was selected in the source view, and the new selection stays after the
    // drag.
    from.selectionModel()->select(selection,
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The caller owns what mimeData() returns. A model may return null, which ends below as a
    // refused drop.
    std::unique_ptr<QMimeData> data(
        from.model()->mimeData(from.selectionModel()->selectedIndexes()));
    return data && dropOn(*data, from.model()->supportedDragActions(), to, toRow, modifiers);
}

bool dropOn(const QMimeData& carried, Qt::DropActions possible, QAbstractItemView& to, int toRow,
            Qt::KeyboardModifiers modifiers) {
    const QMimeData* data = &carried;
    const int count = to.model()->rowCount();
    QPoint point;
    if (count == 0) {
        point = QPoint(4, 4);
    } else if (toRow < count) {
        // One pixel inside the row's top edge, so the view takes the point as the gap above the
        // row and not as the row itself.
        point = to.visualRect(to.model()->index(toRow, 0)).topLeft() + QPoint(4, 1);
    } else {
        // Past the end, aim just inside the last row's bottom edge: a row at y 40 and 20 high has
        // bottom() 59, giving y 58.
        const QRect last = to.visualRect(to.model()->index(count - 1, 0));
        point = QPoint(last.left() + 4, last.bottom() - 1);
    }
    // A copy needs both Ctrl and a source that offers it; anything else asks for a move.
    const Qt::DropAction action = (modifiers & Qt::ControlModifier) && (possible & Qt::CopyAction)
                                      ? Qt::CopyAction
                                      : Qt::MoveAction;
    QDragEnterEvent enter(point, possible, data, Qt::LeftButton, modifiers);
    enter.setDropAction(action);
    QApplication::sendEvent(to.viewport(), &enter);
    QDragMoveEvent move(point, possible, data, Qt::LeftButton, modifiers);
    move.setDropAction(action);
    QApplication::sendEvent(to.viewport(), &move);
    // Only the answer to the move decides. A refused drag gets a leave event instead of a drop, so
    // the view can end its drag state.
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(to.viewport(), &leave);
        return false;
    }
    QDropEvent drop(point, possible, data, Qt::LeftButton, modifiers);
    drop.setDropAction(action);
    QApplication::sendEvent(to.viewport(), &drop);
    return drop.isAccepted();
}

QStringList rowTexts(const QAbstractItemView& view) {
    QStringList texts;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        texts << view.model()->index(row, 0).data().toString();
    return texts;
}

void saveLightAndDarkPictures(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    // A failed assertion returns from this function only; the calling test runs on.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [look, palette] : {std::pair{"light", QApplication::palette()},
                                        std::pair{"dark", widgets::test::darkPalette()}}) {
        window.setPalette(palette);
        // Lets pending palette and layout events be handled before the grab.
        QCoreApplication::processEvents();
        const QString path = folder + QStringLiteral("/%1-%2.png").arg(name, QLatin1String(look));
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    // A default palette sets no roles, so the window inherits the application's colours again.
    window.setPalette(QPalette());
}

app::ApplicationParts scriptsAndSettingsParts() {
    app::ApplicationParts parts;
    parts.panes.scripts = &editor::makeScriptsPane;
    parts.panes.settings = &editor::makeSettingsPane;
    return parts;
}

// Launches with the scripts pane alone. A fixture that needs other parts calls
// MainWindowFixture::SetUp() itself and launches its own window.
void ScriptsListFixture::SetUp() {
    MainWindowFixture::SetUp();
    app::ApplicationParts parts;
    parts.panes.scripts = &editor::makeScriptsPane;
    launchWindow(std::move(parts));
}

editor::ScriptsListPane& ScriptsListFixture::pane() {
    // The cast is to a reference, so a pane of another type throws std::bad_cast.
    return dynamic_cast<editor::ScriptsListPane&>(window().scriptsPane());
}

model::RunScript* ScriptsListFixture::addRunScript(const QString& name) {
    auto* script = context().insertAs<model::RunScript>(QStringLiteral("RunScript"));
    script->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
    script->setName(name);
    // The count before the reload is the next free place: with one script at 0, the new one gets
    // 1.
    script->setValue(u"order", double(scripts().arrangedObjects().size()));
    delegate->reloadScripts();
    return script;
}

model::BatchScript* ScriptsListFixture::addBatchScript(const QString& name,
                                                       const QList<model::Script*>& members) {
    auto* batch = context().insertAs<model::BatchScript>(QStringLiteral("BatchScript"));
    batch->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
    batch->setName(name);
    batch->setValue(u"order", double(scripts().arrangedObjects().size()));
    for (model::Script* member : members)
        batch->addToMany(u"scripts", member);
    delegate->reloadScripts();
    return batch;
}

QStringList ScriptsListFixture::namesInOrder() {
    QStringList names;
    for (const model::Script* script : scripts().arrangedObjects())
        names << script->name();
    return names;
}

bool ScriptsListFixture::ordersDense() {
    const QList<model::Script*>& arranged = scripts().arrangedObjects();
    // Orders 0, 1, 3 fail at index 2; an empty list passes.
    for (int i = 0; i < arranged.size(); ++i)
        if (arranged[i]->order() != double(i)) return false;
    return true;
}

model::Script* ScriptsListFixture::scriptNamed(const QString& name) {
    // With duplicate names the first in arranged order wins.
    for (model::Script* script : scripts().arrangedObjects())
        if (script->name() == name) return script;
    return nullptr;
}

void ScriptsListFixture::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    view().setFocus();
    QTest::keyClick(&view(), key, modifiers);
}

} // namespace vorn::test
