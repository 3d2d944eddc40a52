#include "LogWindowFixture.h"
#include "PreviewRows.h"

#include "core/model/RunScript.h"
#include "core/model/RunStatus.h"
#include "engine/server/EngineProcessFixture.h"
#include "logs/preview/PreviewActionColumn.h"
#include "logs/preview/PreviewMode.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The real engine program, started by the test on the application's own store.
class EngineOnStore : public EngineProcessFixture {
public:
    using EngineProcessFixture::dir;
    using EngineProcessFixture::engineOutput;
    using EngineProcessFixture::kWaitMs;
    using EngineProcessFixture::SetUp;
    using EngineProcessFixture::startEngine;
    using EngineProcessFixture::TearDown;
    using EngineProcessFixture::waitForEngineStarted;
    using EngineProcessFixture::waitForStatus;
    void TestBody() override {}
};

// The application's log with a script "Photos" over two folders and the real engine holding a
// ready preview of it, as the run queue would hand it over.
class PreviewModeWindow : public LogWindowFixture {
protected:
    void SetUp() override {
        LogWindowFixture::SetUp();
        engine.SetUp();
        const QString a = engine.dir.makeFolder(firstRootName());
        engine.dir.writeFile(firstRootName() + QStringLiteral("/one.jpg"), "1");
        const QString b = engine.dir.makeFolder(QStringLiteral("B"));
        addFiles(engine.dir);
        photos = context().insertAs<model::RunScript>(QStringLiteral("RunScript"));
        photos->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
        photos->setName(QStringLiteral("Photos"));
        photos->setValue(u"order", double(scripts().arrangedObjects().size()));
        for (int i = 0; i < 2; ++i) {
            store::ManagedObject* root = context().insert(QStringLiteral("PathRoot"));
            root->setValue(u"path", i == 0 ? a : b);
            root->setValue(u"order", i);
            photos->addToMany(u"roots", root);
        }
        delegate->reloadScripts();
        ASSERT_TRUE(delegate->saveAction().ok());
        writeRun(*photos, day(3), model::kRunResultCompleted);

        engine.startEngine({storePath(), photos->uuid(), QStringLiteral("-i")});
        const QString name = engine.waitForEngineStarted();
        ASSERT_FALSE(name.isEmpty()) << engine.engineOutput().toStdString();
        client = std::make_shared<ipc::EngineClient>(ipc::EngineClient::forService(name));
        ASSERT_TRUE(client->registerClient().ok());
        ASSERT_TRUE(client->preparePreview().ok());
        ASSERT_EQ(engine.waitForStatus(*client, {model::kRunStatusPreviewReady,
                                                 model::kRunStatusFailed}),
                  model::kRunStatusPreviewReady)
            << engine.engineOutput().toStdString();
    }
    void TearDown() override {
        engine.TearDown();
        LogWindowFixture::TearDown();
    }

    // More files in "A" and "B" before the preview is made, where a test wants them.
    virtual void addFiles(TempDir& dir) { (void)dir; }
    // The folder of the first root, which holds "one.jpg".
    virtual QString firstRootName() const { return QStringLiteral("A"); }

    // Hands the log the ready preview and unfolds its root: the row of "one.jpg".
    QModelIndex showPreviewItem() {
        log().enablePreviewModeForScript(*photos, client);
        EXPECT_TRUE(QTest::qWaitFor([&] { return previewShown(); }, EngineOnStore::kWaitMs));
        const QModelIndex top = rows().index(0, 0);
        outline().expand(top);
        rows().rowCount(top);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return rows().rowCount(top) == 1; }, EngineOnStore::kWaitMs));
        return rows().index(0, 0, top);
    }

    bool previewShown() { return rows().previewRow() != nullptr; }

    EngineOnStore engine;
    model::RunScript* photos = nullptr;
    std::shared_ptr<const ipc::EngineClient> client;
};

// The same with a folder on both roots whose two photos are on "A" alone.
class PreviewFolderWindow : public PreviewModeWindow {
protected:
    void addFiles(TempDir& dir) override {
        dir.makeFolder(QStringLiteral("A/Trip"));
        dir.makeFolder(QStringLiteral("B/Trip"));
        dir.writeFile(QStringLiteral("A/Trip/sea.jpg"), "sea");
        dir.writeFile(QStringLiteral("A/Trip/sun.jpg"), "sun");
    }

    // Clicks the disclosure triangle of the row, as a user unfolds it.
    void clickDisclosure(const QModelIndex& index) {
        outline().scrollTo(index);
        const QRect rect = outline().visualRect(index);
        ASSERT_FALSE(rect.isEmpty());
        const QPoint triangle(rect.left() - outline().indentation() / 2, rect.center().y());
        QTest::mouseClick(outline().viewport(), Qt::LeftButton, {}, triangle);
    }
    // The names of the rows the outline shows below the row, once unfolded.
    QStringList shownBelow(const QModelIndex& index) {
        QStringList names;
        if (!outline().isExpanded(index)) return names;
        for (int i = 0; i < rows().rowCount(index); ++i) {
            const QModelIndex child = rows().index(i, 0, index);
            if (!outline().visualRect(child).isEmpty()) names << child.data().toString();
        }
        return names;
    }
};

// The texts the style draws, each with the width left to it inside the painter's clip and the
// font it is drawn in.
class DrawnTexts : public QProxyStyle {
public:
    struct Text {
        QString text;
        int room;
        QFont font;
    };
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole role = QPalette::NoRole) const override {
        const QRect shown =
            painter->hasClipping() ? rect & painter->clipBoundingRect().toAlignedRect() : rect;
        texts << Text{text, shown.width(), painter->font()};
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }
    mutable QList<Text> texts;
};

// The first root named so that its pop-up's title "Copy from "…"" fits the window's
// default size, or doesn't.
struct PopUpCase {
    const char* rootName;
    bool whole;
};

void PrintTo(const PopUpCase& popUp, std::ostream* out) {
    *out << popUp.rootName;
}

class PreviewPopUpText : public PreviewModeWindow, public ::testing::WithParamInterface<PopUpCase> {
protected:
    QString firstRootName() const override { return QString::fromUtf8(GetParam().rootName); }
};

} // namespace

TEST_P(PreviewPopUpText, AtTheWindowsDefaultSizeThePopUpShowsItsTitleWholeOrEndingInAnEllipsis) {
    showScript(*photos);
    delegate->showScriptsPane();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(outline().isVisible());
    const QModelIndex item = showPreviewItem().siblingAtColumn(1);
    ASSERT_TRUE(logs::PreviewActionColumn::hasPopUp(item));
    const QString title = QStringLiteral("Copy from \"%1\"").arg(firstRootName());

    DrawnTexts style;
    outline().setStyle(&style);
    outline().viewport()->grab();
    outline().setStyle(nullptr);
    QList<DrawnTexts::Text> drawn;
    for (const DrawnTexts::Text& text : style.texts) {
        const QString shown = text.text.endsWith(u'…') ? text.text.chopped(1) : text.text;
        if (!shown.isEmpty() && title.startsWith(shown)) drawn << text;
    }
    ASSERT_FALSE(drawn.isEmpty());
    for (const DrawnTexts::Text& text : drawn) {
        SCOPED_TRACE(text.text.toStdString());
        EXPECT_LE(QFontMetrics(text.font).horizontalAdvance(text.text), text.room);
        if (GetParam().whole) {
            EXPECT_EQ(text.text, title);
        } else {
            EXPECT_TRUE(text.text.endsWith(u'…'));
            EXPECT_GT(text.text.size(), 1);
        }
    }

    // A shortened title is whole in the pop-up's tooltip.
    const QPoint cell = outline().visualRect(item).center();
    QHelpEvent tip(QEvent::ToolTip, cell, outline().viewport()->mapToGlobal(cell));
    QApplication::sendEvent(outline().viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), GetParam().whole ? QString() : title);
    QToolTip::hideText();
}

INSTANTIATE_TEST_SUITE_P(
    RootNames, PreviewPopUpText,
    ::testing::Values(PopUpCase{"Documents", true},
                      PopUpCase{"Photographs of the family holidays by the sea, sorted", false}));

TEST_F(PreviewFolderWindow, UnfoldingAFolderOfThePreviewShowsItsFilesAtOnce) {
    showScript(*photos);
    delegate->showScriptsPane();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QList<const logs::LogTreeItem*> asked;
    QObject::connect(&rows(), &logs::LogTreeModel::previewChildrenRequested,
            [&](const logs::LogTreeItem* row) { asked << row; });
    log().enablePreviewModeForScript(*photos, client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewShown(); }, EngineOnStore::kWaitMs));

    const QModelIndex top = rows().index(0, 0);
    clickDisclosure(top);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBelow(top).size() == 2; },
                                EngineOnStore::kWaitMs))
        << shownBelow(top).join(u'|').toStdString();
    const QModelIndex trip = previewRowNamed(rows(), top, QStringLiteral("Trip"));
    ASSERT_TRUE(trip.isValid()) << shownBelow(top).join(u'|').toStdString();

    clickDisclosure(trip);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shownBelow(trip) == QStringList{"sea.jpg", "sun.jpg"}; },
        EngineOnStore::kWaitMs))
        << shownBelow(trip).join(u'|').toStdString();

    // Folded and unfolded again, the rows come back as they were; the engine was asked once.
    clickDisclosure(trip);
    EXPECT_TRUE(shownBelow(trip).isEmpty());
    clickDisclosure(trip);
    EXPECT_EQ(shownBelow(trip), (QStringList{"sea.jpg", "sun.jpg"}));
    EXPECT_EQ(asked.count(rows().rowAt(trip)), 1);
}

TEST_F(PreviewModeWindow, AReadyPreviewStandsAboveTheRunsWithEachItemsMenuAndGoesWhenItEnds) {
    showScript(*photos);
    // The finished run and the record of the preview under way.
    ASSERT_EQ(rows().rowCount(), 2);
    log().enablePreviewModeForScript(*photos, client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewShown(); }, EngineOnStore::kWaitMs));
    ASSERT_EQ(rows().rowCount(), 3);
    EXPECT_TRUE(log().inPreviewMode());
    EXPECT_TRUE(rows().index(1, 0).data().toString().endsWith(QStringLiteral(" (Waiting for user)")));

    // The item's menu, from the action column of the log's own outline.
    const QModelIndex top = rows().index(0, 0);
    outline().expand(top);
    rows().rowCount(top);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().rowCount(top) == 1; }, EngineOnStore::kWaitMs));
    const QModelIndex item = rows().index(0, 1, top);
    auto* column = dynamic_cast<logs::PreviewActionColumn*>(outline().itemDelegateForColumn(1));
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(logs::PreviewActionColumn::hasPopUp(item));
    EXPECT_FALSE(logs::PreviewActionColumn::hasPopUp(rows().index(1, 1)));
    EXPECT_EQ(rows().rowAt(item)->runScript(), photos);
    QMenu* menu = column->popUp(item, outline().mapToGlobal(QPoint()));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    menu->hide();
    EXPECT_EQ(entries, (QStringList{"Do Nothing", "Copy from \"A\"", "Copy from \"B\" (off)",
                                    "Delete"}));

    // The runs' rows made again for a new run keep the preview first.
    writeRun(*photos, day(4), model::kRunResultCompleted);
    log().reloadData();
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(rows().rowCount(), 4);

    // Another script's preview ending leaves this one; this one's ending takes its row away.
    log().enablePreviewModeForScript(firstScript(), client);
    log().disablePreviewModeForScript(firstScript());
    EXPECT_TRUE(previewShown());
    log().disablePreviewModeForScript(*photos);
    EXPECT_FALSE(previewShown());
    EXPECT_EQ(rows().rowCount(), 3);
    EXPECT_FALSE(log().inPreviewMode());
}

TEST_F(PreviewModeWindow, ThePreviewsRunRecordIsReadAgainWhenItsRunStarts) {
    // Nothing walks the run's rows: no reader follows the run and reads its record at its end.
    tester.reset();
    showScript(*photos);
    log().enablePreviewModeForScript(*photos, client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewShown(); }, EngineOnStore::kWaitMs));
    auto* record = dynamic_cast<model::AbstractRunLog*>(rows().rowAt(rows().index(1, 0))->dataItem());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->result(), model::kRunResultInProgress);

    ASSERT_TRUE(client->run().ok());
    ASSERT_EQ(engine.waitForStatus(*client, {model::kRunStatusCompleted, model::kRunStatusFailed}),
              model::kRunStatusCompleted)
        << engine.engineOutput().toStdString();
    log().disablePreviewModeForScript(*photos);
    // Listed since the preview began, the record is read again rather than listed twice. The
    // window's own notice of the run's end reads it too, at once after a run of more than a
    // second (any run on a loaded machine), and may have found it saved already.
    // The engine tells its end before it has saved the record: read until the save is there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            log().runStarted(record->uuid());
            return record->result() == model::kRunResultCompleted;
        },
        EngineOnStore::kWaitMs));
    EXPECT_EQ(shownRuns().count(record->uuid()), 1);
    EXPECT_FALSE(rows().index(0, 0).data().toString().contains(QStringLiteral("Running")));
}
