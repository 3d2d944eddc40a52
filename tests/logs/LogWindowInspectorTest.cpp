/*
 * Checks how the log window and the inspector work together. In the first test a recording
 * inspector is plugged into the log, rows of different kinds are selected, and the last call it
 * received is compared with the one expected for that kind. The second test uses the window's own
 * inspector panel and checks when a double click in the outline brings it up.
 */
#include "LogWindowFixture.h"

#include "app/panes/InspectorPane.h"
#include "core/codes/EventCodes.h"
#include "logs/outline/LogInspector.h"
#include "logs/tree/LogTreeItem.h"

#include <QDockWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// An inspector that keeps what the log tells it, one line per call.
class RecordingInspector : public app::InspectorPane, public logs::LogInspector {
public:
    QWidget* widget() override { return &widget_; }
    void showNothing() override {}
    void setLogPane(app::LogPane*) override {}

    void reset() override { calls << QStringLiteral("reset"); }
    void inspectMultipleItems(const QList<logs::LogTreeItem*>& rows) override {
        calls << QStringLiteral("multiple %1").arg(rows.size());
    }
    void inspectPreviewItem(const logs::LogTreeItem&, bool asTopLevel) override {
        calls << QStringLiteral("preview %1").arg(asTopLevel);
    }
    // Both kinds of row arrive here: one with a run log is recorded as "run", an item by the first
    // line of its name. The event count tells whether the right events came along.
    void inspectLog(const logs::LogTreeItem& row, const QList<logs::Event*>& events) override {
        calls << QStringLiteral("log %1 with %2 events")
                     .arg(row.runLog() ? QStringLiteral("run") : row.name().section(u'\n', 0, 0))
                     .arg(events.size());
    }
    void inspectTopLevelEvent(const logs::LogTreeItem&) override {
        calls << QStringLiteral("event");
    }
    void inspectNothing() override { calls << QStringLiteral("nothing"); }

    // Grows through the whole test; the checks read the last entry, so extra calls on the way to a
    // selection do no harm.
    QStringList calls;

private:
    QWidget widget_;
};

using LogWindowInspector = LogWindowFixture;

constexpr quint8 kCopy = 3;

} // namespace

TEST_F(LogWindowInspector, TheInspectorFollowsTheSelectionByTheKindOfRow) {
    model::Script& photos = firstScript();
    writeRun(photos, day(1), model::kRunResultCompleted,
             {{QStringLiteral("beach.jpg"), kCopy, {event::kCopy, event::kCouldntCopyAttributes}}});
    writeRun(photos, day(2), model::kRunResultFailed,
             {{QString(), 0, {event::kCouldntSaveCatalog}}});
    RecordingInspector inspector;
    // The log is given the address of a local object, so the test has to take it back with
    // setInspector(nullptr) before returning, while the window lives on until TearDown().
    log().setInspector(&inspector);
    showScript(photos);

    // Both runs read whole and unfolded.
    for (int i = 0; i < 2; ++i) {
        auto* run = rows().rowAt(rows().index(i, 0))->runLog();
        run->rootLogItem();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->loadComplete(); }, 60'000));
        outline().expand(rows().index(i, 0));
    }
    // Taken after both runs are read and unfolded, since a plain QModelIndex may not outlive a
    // change of the model. The run of day 2 stands first.
    const QModelIndex newest = rows().index(0, 0), older = rows().index(1, 0);
    // The run of day 2 has one event of its own, the item in the run of day 1 has two. An empty
    // selection is expected to end in reset(), not inspectNothing().
    const struct {
        const char* what;
        QModelIndexList selected;
        QString call;
    } cases[] = {
        {"a run", {newest}, QStringLiteral("log run with 1 events")},
        {"a run-level event", {rows().index(0, 0, newest)}, QStringLiteral("event")},
        {"an item",
         {rows().index(0, 0, older)},
         QStringLiteral("log beach.jpg (Copy) with 2 events")},
        {"two rows", {newest, older}, QStringLiteral("multiple 2")},
        {"nothing", {}, QStringLiteral("reset")},
    };
    for (const auto& c : cases) {
        QItemSelection selection;
        for (const QModelIndex& index : c.selected)
            selection.select(index, index.siblingAtColumn(1));
        // ClearAndSelect replaces the former case's rows, so the cases don't add up; with an empty
        // selection it just clears.
        outline().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        ASSERT_FALSE(inspector.calls.isEmpty()) << c.what;
        EXPECT_EQ(inspector.calls.last(), c.call) << c.what;
    }
    log().setInspector(nullptr);
}

TEST_F(LogWindowInspector, ADoubleClickOnASelectedRowOpensTheInspectorAndLeavesItOpen) {
    model::Script& photos = firstScript();
    writeRun(photos, day(1), model::kRunResultCompleted);
    select(photos);
    delegate->showScriptsPane();
    QDockWidget& panel = window().inspectorPanel();
    panel.hide();
    const QPoint onRow = outline().visualRect(rows().index(0, 0)).center();
    // The first double click has to open the hidden panel; the second shows that it does not work
    // as a toggle.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseDClick(outline().viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
        EXPECT_FALSE(panel.isHidden()) << "after double click " << click + 1;
    }
    // Below the rows nothing is selected: the panel is left alone.
    panel.hide();
    outline().clearSelection();
    QTest::mouseDClick(outline().viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(onRow.x(), outline().viewport()->height() - 2));
    EXPECT_TRUE(panel.isHidden());
}
