/*
 * Checks the action menu of a preview item in two steps: previewActionMenu turns an item's summary
 * and its script's roots into a list of tagged entries with one selected tag, and
 * fillPreviewActionMenu puts that list into a QMenu. The fixture's scripts supply the roots. The
 * first test runs a table of items through the first step and compares tags as text, and the
 * second checks titles, the checked entry, pictures and refilling.
 */
#include "core/model/ModelFixture.h"
#include "core/model/RunScript.h"
#include "logs/preview/PreviewActionMenu.h"

#include <QMenu>

using namespace vorn;

namespace {

// Scripts over two and over three folders, in a real store.
class PreviewModeMenu : public test::ModelFixture {
protected:
    model::RunScript* scriptOver(const QStringList& names) {
        auto* script = insert<model::RunScript>("RunScript");
        for (int i = 0; i < names.size(); ++i) {
            store::ManagedObject* root = insert("PathRoot");
            root->setValue(u"path", dir.makeFolder(names.at(i)));
            // The order follows the names, so root i is the one that masterCopyIdx i and existence
            // flag i speak of.
            root->setValue(u"order", i);
            script->addToMany(u"roots", root);
        }
        return script;
    }
};

struct Item {
    qint32 action;
    quint8 masterCopyIdx;
    // One flag per root, in root order. A root past the end of the list counts as not holding the
    // item: {true} over two roots gives "99-".
    QList<bool> existence;
};

// Entries 0, 100, a disabled 99 and 2 become "0 100 99- 2", so one comparison covers order,
// presence and enabling.
QString tagsOf(const logs::PreviewMenu& menu) {
    QStringList tags;
    for (const logs::PreviewMenuEntry& entry : menu.entries)
        tags << QString::number(entry.tag) + (entry.enabled ? "" : "-");
    return tags.join(u' ');
}

} // namespace

TEST_F(PreviewModeMenu, OffersWhatTheItemAllowsAndStandsAtItsChoice) {
    model::RunScript* two = scriptOver({QStringLiteral("Photos"), QStringLiteral("Backup")});
    model::RunScript* three = scriptOver(
        {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    struct Case {
        const char* what;
        Item item;
        model::RunScript* script;
        // These keep Directory (6) or Conflict (4) on offer after the item's action has become
        // another one.
        bool keepDirectory, keepConflict;
        const char* tags; // "-" marks a disabled entry
        // Action 3, a copy, stands at 100 minus masterCopyIdx, so index 1 gives 99; the other
        // actions stand at their own number. Without a script the tag can be one that no entry
        // has, as in the last case.
        int selected;
    } cases[] = {
        {"a copy from the second root", {3, 1, {true, true}}, two, false, false, "0 100 99 2", 99},
        {"copied from the only root that holds it", {3, 1, {false, true}}, two, false, false,
         "0 100- 99 2", 99},
        {"an existence list shorter than the roots", {0, 0, {true}}, two, false, false,
         "0 100 99- 2", 0},
        {"a planned directory", {6, 255, {true, true, true}}, three, false, false,
         "0 100 99 98 2 6", 6},
        {"a directory the user changed", {0, 255, {true, true}}, two, true, false,
         "0 100 99 2 6", 0},
        {"an excluded item", {1, 0, {true, false}}, two, false, false, "0 100 99- 2 1", 1},
        {"a planned conflict", {4, 0, {true, true}}, two, false, false, "0 100 99 2 4", 4},
        {"a conflict the user changed", {2, 0, {true, true}}, two, false, true, "0 100 99 2 4", 2},
        {"an item in error stands at an error it can't be set to", {5, 0, {true, false}}, two,
         false, false, "0 100 99- 2 5-", 5},
        {"no local script", {3, 0, {true, true}}, nullptr, false, false, "0 2", 100},
    };
    for (const Case& c : cases) {
        ipc::PreviewChildSummary summary;
        summary.action = c.item.action;
        summary.masterCopyIdx = c.item.masterCopyIdx;
        summary.existence = c.item.existence;
        const logs::PreviewMenu menu =
            logs::previewActionMenu(summary, c.script, c.keepDirectory, c.keepConflict);
        EXPECT_EQ(tagsOf(menu), QString::fromLatin1(c.tags)) << c.what;
        EXPECT_EQ(menu.selectedTag, c.selected) << c.what;
    }
}

TEST_F(PreviewModeMenu, CopyEntriesAreNamedByTheirRootsAndShowTheTwoRootPicturesOnlyForTwo) {
    model::RunScript* two = scriptOver({QStringLiteral("Photos"), QStringLiteral("Backup")});
    model::RunScript* three = scriptOver(
        {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    ipc::PreviewChildSummary summary;
    summary.action = 4;
    // The third flag matters only for the three-root script; with two roots it adds no entry.
    summary.existence = {true, true, true};

    QMenu menu;
    // Conflict is the fifth entry, so 4 is both its position counted from 0 and its tag.
    EXPECT_EQ(logs::fillPreviewActionMenu(menu, logs::previewActionMenu(summary, two, false, false)),
              4);
    QStringList titles;
    for (QAction* action : menu.actions())
        titles << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
    EXPECT_EQ(titles, (QStringList{"Do Nothing", "Copy from \"Photos\"", "Copy from \"Backup\"",
                                   "Delete", "Conflict *"}));
    const logs::PreviewMenu forTwo = logs::previewActionMenu(summary, two, false, false);
    // Entry 0 is Do Nothing, so the copies start at 1.
    EXPECT_EQ(forTwo.entries[1].imageName, QStringLiteral("CopyFromA"));
    EXPECT_EQ(forTwo.entries[2].imageName, QStringLiteral("CopyFromB"));
    const logs::PreviewMenu forThree = logs::previewActionMenu(summary, three, false, false);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(forThree.entries[i].imageName, QStringLiteral("Act_Copy16")) << i;
    // A menu filled again holds only the new item's entries.
    logs::fillPreviewActionMenu(menu, forThree);
    // Do Nothing, three copies, Delete and Conflict make 6; added to the five from before they
    // would make 11.
    EXPECT_EQ(menu.actions().size(), 6);
}
