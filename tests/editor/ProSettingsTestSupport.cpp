/*
 * Builds scripts over folder roots for tests of the Pro settings, and turns the script's roots and
 * the table's rows into strings and numbers that a test can compare in one expectation. The model
 * is read through rootsArray(), the table through its controller and selection, so both sides of
 * one change can be checked.
 */
#include "ProSettingsTestSupport.h"

#include "editor/roots/ProRootTableView.h"

#include <QItemSelectionModel>

namespace vorn::test {

model::RunScript* ProSettingsFixture::addProScript(const QString& name, const QStringList& paths,
                                                   bool backup) {
    model::RunScript* script = addRunScript(name, {});
    for (int index = 0; index < paths.size(); ++index) {
        model::Root* root = folderRoot(paths[index]);
        // Orders count from 0 without gaps, as ordersDense() demands.
        root->setValue(u"order", double(index));
        script->addToMany(u"roots", root);
    }
    // Runs after the loop, as it looks up order 0 among the roots just added.
    if (backup) script->setToOne(u"masterRoot", rootOfOrder(*script, 0));
    return script;
}

QStringList ProSettingsFixture::rootsInOrder(const model::RunScript& script) {
    QStringList paths;
    for (const model::Root* root : script.rootsArray())
        paths << (root == script.masterRoot() ? QStringLiteral("*") : QString()) +
                     (root->entityName() == QLatin1String("Root") ? QStringLiteral("(unset)")
                                                                  : root->completePath());
    return paths;
}

QStringList ProSettingsFixture::rowTexts() {
    QStringList texts;
    for (int row = 0; row < rows().rowCount(); ++row)
        texts << rows().index(row, 0).data().toString() + QLatin1Char(' ') +
                     rows().index(row, 1).data().toString();
    return texts;
}

bool ProSettingsFixture::ordersDense(const model::RunScript& script) {
    const QList<model::Root*> roots = script.rootsArray();
    for (int index = 0; index < roots.size(); ++index)
        if (roots[index]->order() != double(index)) return false;
    return true;
}

QList<int> ProSettingsFixture::selectedRows() {
    QList<int> selected;
    for (const QModelIndex& index : pro().rootsTable().selectionModel()->selectedRows())
        selected << index.row();
    // selectedRows() promises no order, so the rows are sorted before a test compares them.
    std::sort(selected.begin(), selected.end());
    return selected;
}

} // namespace vorn::test
