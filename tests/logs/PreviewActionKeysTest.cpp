/*
 * Opens and works the action column's pop-up menu with key events, over a preview made by the real
 * engine. SetUp() shows the preview and unfolds it, goTo() makes a row current, a key sent to the
 * view opens that row's menu, and highlight() walks to an entry. Escape drops the walk, while
 * Return sends the choice to the engine, whose acceptance arrives later as choiceTaken. The checks
 * therefore wait for that signal before they compare the row, the menu and the engine.
 */
#include "PreviewModeFixture.h"

#include "widgets/WidgetPixels.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
namespace tag = logs::previewMenuTag;

namespace {

// The preview of "Photos" in the outline, driven from the keyboard alone.
class PreviewActionKeys : public PreviewModeFixture {
protected:
    // The base goes first because it makes the model, the mode, the column and the view used here.
    // The view gets the focus as it would have for a keyboard user.
    void SetUp() override {
        PreviewModeFixture::SetUp();
        top = showPreview();
        expand(top);
        view.setFocus();
    }
    void TearDown() override {
        // The menu closes while the preview mode its column was built on still exists; the base's
        // TearDown() resets that mode.
        column->popUpMenu().hide();
        PreviewModeFixture::TearDown();
    }

    // Makes the row current, as the arrow keys leave it.
    void goTo(const QModelIndex& index) {
        view.selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Turns the row's action and master copy index into the tag that menu entries carry as data,
    // so the result compares directly with activeTag().
    int choiceOf(const QModelIndex& index) const {
        const ipc::PreviewChildSummary& summary = model->rowAt(index)->previewSummary();
        return tag::ofChoice(summary.action, summary.masterCopyIdx);
    }
    QMenu& menu() const { return column->popUpMenu(); }
    // Gives -1 when no entry is highlighted.
    int activeTag() const { return menu().activeAction() ? menu().activeAction()->data().toInt() : -1; }
    // Presses Down or Up in the open menu until the entry with the tag is highlighted.
    bool highlight(int wanted) {
        const QList<QAction*> entries = menu().actions();
        qsizetype from = entries.indexOf(menu().activeAction()), to = -1;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries.at(i)->data().toInt() == wanted) to = i;
        // Fails without pressing a key when nothing is highlighted to start from, or when no entry
        // has the tag.
        if (from < 0 || to < 0) return false;
        // One key press for each place between the two: from place 1 to 3 it is Down twice, from 3
        // to 1 Up twice. The counter is not read back from the menu, so the return value checks
        // where the highlight really ended.
        for (; from != to; from += to > from ? 1 : -1)
            QTest::keyClick(&menu(), to > from ? Qt::Key_Down : Qt::Key_Up);
        return activeTag() == wanted;
    }

    // The preview's own row, set by SetUp(); the files looked up by name are its children.
    QModelIndex top;
};

} // namespace

TEST_F(PreviewActionKeys, EachMenuKeyOpensTheCurrentRowsMenuAtItsChoice) {
    const QModelIndex notes = rowNamed(top, QStringLiteral("notes.txt"));
    ASSERT_TRUE(notes.isValid());
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"F4", Qt::Key_F4, Qt::NoModifier},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
        {"the menu key", Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        goTo(notes);
        QTest::keyClick(&view, c.key, c.modifiers);
        ASSERT_TRUE(menu().isVisible());
        EXPECT_EQ(activeTag(), choiceOf(notes));
        EXPECT_TRUE(menu().activeAction()->isChecked());
        // Closed again so that the next key goes to the view with no menu open.
        menu().hide();
    }

    // The menu key's context menu event opens it too, once.
    goTo(notes);
    const QPoint cell = view.visualRect(notes).center();
    QContextMenuEvent keyed(QContextMenuEvent::Keyboard, cell, view.viewport()->mapToGlobal(cell));
    // sendEvent() delivers the event before it returns, so the menu can be checked at once.
    QApplication::sendEvent(view.viewport(), &keyed);
    EXPECT_TRUE(menu().isVisible());
    EXPECT_EQ(activeTag(), choiceOf(notes));
    menu().hide();

    // The preview's own row has no menu: its keys are the outline's (Space selects it).
    goTo(top);
    // goTo() has selected the row already. Without clearing that, the last check would pass even
    // if Space did nothing.
    view.clearSelection();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_FALSE(menu().isVisible());
    EXPECT_TRUE(view.selectionModel()->isRowSelected(top.row(), top.parent()));
}

TEST_F(PreviewActionKeys, OnlyReturnInTheOpenMenuChangesTheChoiceAndDeleteShowsAtOnce) {
    const QModelIndex notes = rowNamed(top, QStringLiteral("notes.txt"));
    const quint64 handle = handleOf(notes);
    const int before = choiceOf(notes);
    // Were the choice Delete from the start, neither the unchanged row after Escape nor the
    // changed one after Return would prove anything.
    ASSERT_NE(before, tag::kDelete);
    QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);

    // Moving in the menu and leaving it with Escape changes nothing.
    goTo(notes);
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(menu().isVisible());
    ASSERT_TRUE(highlight(tag::kDelete));
    QTest::keyClick(&menu(), Qt::Key_Escape);
    EXPECT_FALSE(menu().isVisible());
    // Gives a choice sent by mistake time to come back from the engine before the count is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(taken.size(), 0);
    EXPECT_EQ(choiceOf(notes), before);

    // Return takes the entry highlighted: no question is asked, and the row shows Delete as
    // soon as the engine took it, folded and without being selected again.
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(highlight(tag::kDelete));
    QTest::keyClick(&menu(), Qt::Key_Return);
    // wait() counts only signals that come after it begins, so the engine's answer has to arrive
    // through the event loop and not within the key press.
    ASSERT_TRUE(taken.wait(kWaitMs));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(choiceOf(notes), tag::kDelete);
    // The row, the menu built for it and the engine's own count have to agree; the count is 1
    // because the handle is that of a single file.
    EXPECT_EQ(mode->menuForRow(*model->rowAt(notes)).selectedTag, tag::kDelete);
    EXPECT_EQ(countForAction(handle, tag::kDelete), 1u);
    EXPECT_EQ(view.currentIndex().siblingAtColumn(0), notes);

    // Reopened, the menu stands at Delete.
    QTest::keyClick(&view, Qt::Key_F4);
    EXPECT_EQ(activeTag(), tag::kDelete);
    menu().hide();
}

TEST_F(PreviewActionKeys, APictureOfTheMenuOpenedFromTheKeyboardInALightAndADarkPalette) {
    const QModelIndex notes = rowNamed(top, QStringLiteral("notes.txt"));
    view.header()->resizeSection(0, 260);
    view.resize(520, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [name, palette] : {std::pair{"light", QApplication::palette()},
                                        std::pair{"dark", widgets::test::darkPalette()}}) {
        view.setPalette(palette);
        // The menu is grabbed separately from the view, so it is given the palette as well.
        menu().setPalette(palette);
        goTo(notes);
        QTest::keyClick(&view, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu()));
        const QPoint at = view.mapFromGlobal(menu().pos());
        // Large enough for the view and for a menu reaching past its right or lower edge: a menu
        // 250 wide at x 300 would make the picture 550 wide instead of 520.
        QImage picture(QSize(std::max(view.width(), at.x() + menu().width()),
                             std::max(view.height(), at.y() + menu().height())),
                       QImage::Format_ARGB32);
        // A new QImage has undefined pixels, and the parts that neither the view nor the menu
        // covers would show them.
        picture.fill(palette.color(QPalette::Window));
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, view.grab());
        painter.drawPixmap(at, menu().grab());
        painter.end();
        // The next palette has to start with a closed menu, as Space is sent to the view to open
        // it.
        menu().hide();
        const QString path = folder + QStringLiteral("/preview-action-keys-%1.png").arg(name);
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
    }
}
