#pragma once

#include "MainWindowTestSupport.h"

#include "app/panes/ScriptsPane.h"
#include "core/model/BatchScript.h"
#include "core/model/RunScript.h"
#include "editor/EditorPanes.h"
#include "editor/scripts/ScriptsDataSource.h"
#include "editor/scripts/ScriptsListPane.h"
#include "editor/scripts/ScriptsTableView.h"

#include <QAbstractItemView>
#include <QStringList>

namespace vorn::test {

// Drags rows of `from` to the gap above row `toRow` of `to` (the row count: below the last row)
// through the drag events a user's drag sends, carrying the QMimeData that `from`'s model makes.
// Ctrl among the modifiers asks for a copy, as the desktop's drag does. Whether the drop was
// taken; false too when the drag couldn't start.
bool dragRows(QAbstractItemView& from, const QList<int>& rows, QAbstractItemView& to, int toRow,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The end of a drag that carries `data` and offers `possible`: the drag events a user's drag sends
// `to` over the gap above row `toRow`. Whether the drop was taken.
bool dropOn(const QMimeData& data, Qt::DropActions possible, QAbstractItemView& to, int toRow,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The texts of a view's rows (first column).
QStringList rowTexts(const QAbstractItemView& view);
// Writes the window as it shows in the application's palette and in a dark one, to
// screenshots/<name>-light.png and <name>-dark.png in the build tree.
void saveLightAndDarkPictures(QWidget& window, const QString& name);
// The application's parts with the editor's scripts list and settings.
app::ApplicationParts scriptsAndSettingsParts();

// The main window with the editor's scripts list, over a store whose one first script the test
// names and adds to.
class ScriptsListFixture : public MainWindowFixture {
protected:
    void SetUp() override;

    editor::ScriptsListPane& pane();
    editor::ScriptsTableView& view() { return pane().tableView(); }
    editor::ScriptsDataSource& source() { return pane().dataSource(); }

    model::RunScript* addRunScript(const QString& name);
    model::BatchScript* addBatchScript(const QString& name, const QList<model::Script*>& members);
    // The scripts' names in "order", and whether "order" runs 0..n-1.
    QStringList namesInOrder();
    bool ordersDense();
    model::Script* scriptNamed(const QString& name);
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
};

} // namespace vorn::test
