#include "EditorTestSupport.h"

#include "app/window/MainWindow.h"
#include "editor/base/DeletingTableView.h"
#include "editor/scripts/BatchMembersView.h"
#include "editor/scripts/BatchScriptArrayController.h"
#include "editor/settings/SettingsView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The scripts list and the settings as launched, with "Photos" and "Music" beside the first
// script, and a batch script made with File > New Batch Script.
class BatchMembers : public ScriptsListFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        launchWindow(scriptsAndSettingsParts());
        addRunScript(QStringLiteral("Photos"));
        addRunScript(QStringLiteral("Music"));
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        menuItem(app::Command::NewBatchScript)->trigger();
        batch = dynamic_cast<model::BatchScript*>(delegate->currentScript());
        ASSERT_NE(batch, nullptr);
        // The settings follow the selection once it settled.
        auto& settings = dynamic_cast<editor::SettingsView&>(window().settingsPane());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return settings.batchMembers() && settings.batchMembers()->isVisible(); }, 5000));
        members = settings.batchMembers();
    }

    QStringList memberNames() const {
        QStringList names;
        for (store::ManagedObject* member : members->members().arrangedObjects())
            names << member->value(u"name").toString();
        return names;
    }
    QRect rowRect(const QString& name) {
        model::Script* script = scriptNamed(name);
        return script ? view().visualRect(source().index(source().rowForRunScript(*script), 0))
                      : QRect();
    }
    // Runs `inMenu` with the menu that a key press opens modally, then lets it close.
    static void withMenuOpenedBy(QWidget& target, Qt::Key key, QMenu& menu,
                                 const std::function<void()>& inMenu) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = menu.isVisible();
            if (ran) inMenu();
            if (menu.isVisible()) menu.close();
        });
        QTest::keyClick(&target, key);
        EXPECT_TRUE(ran);
    }

    model::BatchScript* batch = nullptr;
    editor::BatchMembersView* members = nullptr;
};

} // namespace

TEST_F(BatchMembers, TheAddMenuAndRemoveWorkFromTheKeyboardAlone) {
    EXPECT_EQ(members->members().rowCount(), 0);
    editor::DeletingTableView& table = members->table();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    table.setFocus(Qt::TabFocusReason);

    // Tab to Add; Space opens the run scripts to add; Down and Return take the first.
    QTest::keyClick(&table, Qt::Key_Tab);
    ASSERT_EQ(window().focusWidget(), &members->addButton());
    QStringList offered;
    withMenuOpenedBy(members->addButton(), Qt::Key_Space, members->addMenu(), [&] {
        for (QAction* entry : members->addMenu().actions())
            offered << entry->text();
        QTest::keyClick(&members->addMenu(), Qt::Key_Down);
        QTest::keyClick(&members->addMenu(), Qt::Key_Down);
        QTest::keyClick(&members->addMenu(), Qt::Key_Return);
    });
    EXPECT_EQ(offered, (QStringList{firstScript().name(), "Photos", "Music"}));
    EXPECT_EQ(memberNames(), QStringList{"Photos"});
    // A member is offered no more.
    withMenuOpenedBy(members->addButton(), Qt::Key_Space, members->addMenu(), [&] {
        offered.clear();
        for (QAction* entry : members->addMenu().actions())
            offered << entry->text();
    });
    EXPECT_EQ(offered, (QStringList{firstScript().name(), "Music"}));

    // The table's context menu, from the menu key, offers the same Add and a Remove.
    QContextMenuEvent keyed(QContextMenuEvent::Keyboard, QPoint(4, 4),
                            table.viewport()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(table.viewport(), &keyed);
    QMenu* context = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(shown); menu && menu->isVisible()) context = menu;
    ASSERT_NE(context, nullptr);
    QStringList entries;
    for (QAction* entry : context->actions())
        entries << entry->text();
    context->close();
    EXPECT_EQ(entries, (QStringList{"Add", "Remove"}));

    // The member chosen with the arrows goes with Remove, reached with Tab.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    table.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&table, Qt::Key_Down);
    ASSERT_EQ(table.selectedRows(), QList<int>{0});
    QTest::keyClick(&table, Qt::Key_Tab);
    ASSERT_EQ(window().focusWidget(), &members->addButton());
    QTest::keyClick(&members->addButton(), Qt::Key_Tab);
    ASSERT_EQ(window().focusWidget(), &members->removeButton());
    QTest::keyClick(&members->removeButton(), Qt::Key_Space);
    EXPECT_TRUE(memberNames().isEmpty());
    EXPECT_FALSE(scriptNamed(QStringLiteral("Photos"))->isDeleted());
    EXPECT_EQ(delegate->currentScript(), batch);
}

TEST_F(BatchMembers, AScriptDraggedFromTheListJoinsWhileTheBatchStaysShown) {
    // The user's press on "Music" and a move past the drag distance start a drag of its row.
    const QRect music = rowRect(QStringLiteral("Music"));
    ASSERT_FALSE(music.isEmpty());
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, music.center());
    EXPECT_EQ(delegate->currentScript(), batch);
    QTest::mouseMove(view().viewport(), music.center() + QPoint(QApplication::startDragDistance() + 8, 4));
    auto* drag = view().findChild<QDrag*>();
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(drag->mimeData(), nullptr);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, music.center());
    // Neither the press nor the drag chose "Music": the batch's members are still shown.
    EXPECT_EQ(delegate->currentScript(), batch);
    EXPECT_TRUE(members->isVisible());
    EXPECT_EQ(view().selectedRows(), QList<int>{source().rowCount() - 1});

    // Dropped on the members' table, the script the drag carries joins.
    EXPECT_TRUE(dropOn(*drag->mimeData(), view().model()->supportedDragActions(), members->table(), 0));
    EXPECT_EQ(memberNames(), QStringList{"Music"});

    // A press released where it was is a click: the script is chosen.
    const QRect photos = rowRect(QStringLiteral("Photos"));
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, photos.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->currentScript(), scriptNamed(QStringLiteral("Photos")));
}

TEST_F(BatchMembers, PicturesOfTheMembersInALightAndADarkPalette) {
    members->members().addMember(*scriptNamed(QStringLiteral("Photos")));
    members->members().addMember(*scriptNamed(QStringLiteral("Music")));
    members->table().selectRow(1);
    saveLightAndDarkPictures(window(), QStringLiteral("batch-members"));
}
