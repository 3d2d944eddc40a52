#include "LogWindowFixture.h"

#include "core/codes/EventCodes.h"
#include "logs/tree/LogTreeItem.h"
#include "logs/tree/MonitorDataSource.h"

#include "support/Screenshots.h"

#include <QDir>
#include <QTest>

#include <vector>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr quint8 kDelete = 2, kCopy = 3, kError = 5, kDirectory = 6;
// A name too long for the name column of the window.
const QString kLongName = QStringLiteral(
    "statements of every account held, year by year and month by month, since the very first "
    "one was opened, scanned from paper and put together in one file.pdf");

// The main window showing two finished runs of "Photos", the older one with a warning of its
// own, a copied file with a warning and a failed one, both unfolded.
class LogOutlineDrawing : public LogWindowFixture {
protected:
    void SetUp() override {
        LogWindowFixture::SetUp();
        model::Script& photos = firstScript();
        photos.setName(QStringLiteral("Photos"));
        delegate->reloadScripts();
        writeRun(photos, day(14, 9), model::kRunResultCompleted,
                 {{QStringLiteral("Holiday"), kDirectory},
                  {QStringLiteral("Holiday/beach.jpg"), kCopy},
                  {QStringLiteral("Holiday/sunset.jpg"), kCopy},
                  {QStringLiteral("notes.txt"), kDelete}});
        writeRun(photos, day(15, 18), model::kRunResultFailed,
                 {{QString(), 0, {event::kCouldntSaveCatalog}},
                  {QStringLiteral("Taxes"), kDirectory},
                  {QStringLiteral("Taxes/2025.pdf"),
                   kCopy,
                   {event::kCopy, event::kCouldntCopyAttributes}},
                  {QStringLiteral("Taxes/receipts.zip"), kError, {event::kCopyFailed}},
                  {QStringLiteral("Taxes/") + kLongName, kCopy}});
        select(photos);
        delegate->showScriptsPane();
        window().resize(900, 720);
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        for (int i = 0; i < rows().rowCount(); ++i) {
            auto* run = rows().rowAt(rows().index(i, 0))->runLog();
            run->rootLogItem();
            ASSERT_TRUE(QTest::qWaitFor([&] { return run->loadComplete(); }, 60'000));
        }
        outline().expandAll();
        QTest::qWait(50);
    }

    QModelIndex rowNamed(const QString& name, const QModelIndex& parent = {}) {
        for (int i = 0; i < rows().rowCount(parent); ++i) {
            const QModelIndex index = rows().index(i, 0, parent);
            const QString shown = index.data().toString().section(u'\n', 0, 0);
            if (shown == name || shown.startsWith(name + QStringLiteral(" ("))) return index;
            if (const QModelIndex below = rowNamed(name, index); below.isValid()) return below;
        }
        return {};
    }
    QImage picture() { return outline().viewport()->grab().toImage(); }
};

std::string colorText(const QColor& color) {
    return color.name(QColor::HexArgb).toStdString();
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

struct Scheme {
    const char* scheme;
    QPalette palette;
};
std::vector<Scheme> lightAndDark() {
    return {{"light", QApplication::palette()}, {"dark", darkSchemePalette()}};
}

// Equal but for the rounding of a colour that isn't whole in 8 bits.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

} // namespace

TEST_F(LogOutlineDrawing, NamesOfItemsAndEventsSpanBothColumnsAndRunsKeepTwoCells) {
    const QModelIndex run = rows().index(0, 0);
    const QModelIndex item = rowNamed(QStringLiteral("2025.pdf"));
    const QModelIndex event = rows().index(0, 0, run); // the run's own warning comes first
    ASSERT_TRUE(item.isValid());
    ASSERT_EQ(rows().rowAt(event)->kind(), logs::LogTreeItem::Kind::Event);
    const int counts = outline().columnViewportPosition(1);
    const int right = counts + outline().columnWidth(1);
    for (const QModelIndex& spanned : {item, event}) {
        EXPECT_EQ(outline().cellFrame(spanned).right() + 1, right);
        EXPECT_TRUE(outline().cellFrame(spanned.siblingAtColumn(1)).isEmpty());
        // Both cells are drawn, and found under the pointer, as the one that covers them.
        const QModelIndex covered = spanned.siblingAtColumn(1);
        EXPECT_EQ(outline().spanningCell(covered), spanned);
        EXPECT_EQ(outline().visualRect(covered), outline().cellFrame(spanned));
        EXPECT_EQ(outline().indexAt(QPoint(right - 5, outline().visualRect(spanned).center().y())),
                  spanned);
    }
    EXPECT_EQ(outline().cellFrame(run).right() + 1, counts);
    EXPECT_EQ(outline().cellFrame(run.siblingAtColumn(1)).left(), counts);
    EXPECT_EQ(outline().indexAt(QPoint(right - 5, outline().visualRect(run).center().y())),
              run.siblingAtColumn(1));
    // A long name is drawn on across the counts column.
    EXPECT_GT(outline().visualRect(item).right() + 1, counts);
}

TEST_F(LogOutlineDrawing, ALongNameRunsOnAcrossTheCountsColumnSelectedOrNotInLightAndDark) {
    const QModelIndex item = rowNamed(kLongName);
    ASSERT_TRUE(item.isValid());
    const int counts = outline().columnViewportPosition(1);
    const int right = counts + outline().columnWidth(1);
    // Pixels of the colour in the row's part of the counts column.
    const auto pixelsOf = [&](const QImage& image, const QColor& color) {
        const QRect row = outline().visualRect(item);
        int found = 0;
        for (int x = counts; x < right; ++x)
            for (int y = row.top() + 1; y < row.bottom(); ++y)
                if (distance(image.pixelColor(x, y), color) < 150) ++found;
        return found;
    };
    for (const Scheme& scheme : lightAndDark()) {
        SCOPED_TRACE(scheme.scheme);
        ScopedApplicationPalette colours(scheme.palette);
        outline().setFocus();
        outline().selectionModel()->clearSelection();
        QTest::qWait(50);
        EXPECT_GT(pixelsOf(picture(), scheme.palette.color(QPalette::Active, QPalette::Text)), 20);

        // Selected by a click on the name where it runs over the counts column, the row is
        // the highlight there, the name on it in the highlight's text colour, its focus drawn
        // about the whole name.
        const QPoint over(right - 20, outline().visualRect(item).center().y());
        QTest::mouseClick(outline().viewport(), Qt::LeftButton, {}, over);
        ASSERT_EQ(outline().currentIndex(), item);
        QTest::qWait(50);
        const QImage selected = picture();
        EXPECT_TRUE(near(selected.pixelColor(right - 3, over.y()),
                         scheme.palette.color(QPalette::Active, QPalette::Highlight)))
            << colorText(selected.pixelColor(right - 3, over.y()));
        EXPECT_GT(pixelsOf(selected, scheme.palette.color(QPalette::Active,
                                                          QPalette::HighlightedText)),
                  20);
        EXPECT_TRUE(saveScreenshot(window(), QStringLiteral("log-window-long-name-") +
                                                 QLatin1String(scheme.scheme)));
    }
}

TEST_F(LogOutlineDrawing, RunsHaveAFullWidthBandItemsAPillFromTheirIndentAndRowsALineBetween) {
    const QImage image = picture();
    const QColor base = outline().palette().color(QPalette::Base);
    const int width = outline().viewport()->width();

    // A run's band: a gradient across the whole row, counts column included.
    const QRect run = outline().visualRect(rows().index(1, 0));
    const QColor bandTop = image.pixelColor(width - 3, run.top() + 1);
    const QColor bandBottom = image.pixelColor(width - 3, run.bottom() - 1);
    EXPECT_NE(bandTop, base);
    EXPECT_NE(bandTop, bandBottom) << colorText(bandTop);
    EXPECT_EQ(image.pixelColor(1, run.center().y()), image.pixelColor(width - 3, run.center().y()));

    // The failed item's pill: reddish from its indentation to the right edge, rounded at the
    // ends, with a margin above and below.
    const QModelIndex failed = rowNamed(QStringLiteral("receipts.zip"));
    const QRect row = outline().visualRect(failed);
    const int depth = 2;
    const int half = (row.height() - 3) / 2;
    const int start = depth * outline().indentation();
    const QColor inside = image.pixelColor(width - half - 4, row.center().y());
    EXPECT_GT(inside.red(), inside.blue() + 20) << colorText(inside);
    EXPECT_EQ(image.pixelColor(start - 3, row.center().y()), base);
    EXPECT_EQ(image.pixelColor(width - 2, row.top() + 2), base);    // the round end
    EXPECT_EQ(image.pixelColor(width - half - 4, row.bottom()), base); // the margin
    // An item without events has none.
    const QRect quiet = outline().visualRect(rowNamed(QStringLiteral("beach.jpg")));
    EXPECT_EQ(image.pixelColor(width - 10, quiet.center().y()), base);

    // A thin line between rows that have no band of their own; none above the first row.
    const QColor line = outline().palette().color(QPalette::Midlight);
    ASSERT_NE(line, base);
    EXPECT_TRUE(near(image.pixelColor(width - 10, quiet.top()), line))
        << colorText(image.pixelColor(width - 10, quiet.top())) << " " << colorText(line) << " alt "
        << colorText(outline().palette().color(QPalette::AlternateBase));
    EXPECT_NE(image.pixelColor(width - 10, 0), line);

    // A selected run shows the selection instead of its band.
    outline().selectionModel()->select(rows().index(1, 0), QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    const QImage selected = picture();
    EXPECT_NE(selected.pixelColor(width - 3, run.top() + 1), bandTop);
}

TEST_F(LogOutlineDrawing, APictureShowsTheLogPaneWithFinishedRuns) {
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/log-window-runs.png");
    EXPECT_TRUE(window().grab().save(path)) << path.toStdString();
}

TEST_F(LogOutlineDrawing, TheSelectedRunStandsOutFromTheOthersInLightAndDarkSchemes) {
    const int width = outline().viewport()->width();
    for (const Scheme& scheme : lightAndDark()) {
        SCOPED_TRACE(scheme.scheme);
        ScopedApplicationPalette colours(scheme.palette);
        outline().selectionModel()->select(
            rows().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        outline().setFocus();
        QTest::qWait(50);
        const QImage image = picture();
        const QRect selected = outline().visualRect(rows().index(1, 0));
        const QRect other = outline().visualRect(rows().index(0, 0));
        const QColor selectedColor = image.pixelColor(width - 3, selected.center().y());
        const QColor otherColor = image.pixelColor(width - 3, other.center().y());
        // Before, both were the highlight: the selection could not be told from a band.
        EXPECT_GT(distance(selectedColor, otherColor), 90)
            << colorText(selectedColor) << " " << colorText(otherColor);
        EXPECT_TRUE(near(selectedColor, scheme.palette.color(QPalette::Active, QPalette::Highlight)))
            << colorText(selectedColor);
        // The other run's name is drawn in the text colour on its band.
        const QColor text = scheme.palette.color(QPalette::Active, QPalette::Text);
        int textPixels = 0;
        for (int x = other.left(); x < other.left() + 150; ++x)
            for (int y = other.top(); y <= other.bottom(); ++y)
                if (distance(image.pixelColor(x, y), text) < 150) ++textPixels;
        EXPECT_GT(textPixels, 10);
        EXPECT_TRUE(saveScreenshot(window(), QStringLiteral("log-window-selected-run-") +
                                                 QLatin1String(scheme.scheme)));
    }
}

TEST(LogOutlineMonitor, TheMonitorOutlineListsNothingAndNamesEachEventCode) {
    logs::MonitorDataSource monitor;
    EXPECT_EQ(monitor.rowCount(), 0);
    EXPECT_FALSE(monitor.hasChildren());
    EXPECT_FALSE(monitor.index(0, 0).isValid());
    const struct {
        int code;
        const char* text;
    } codes[] = {{0, "None"},     {1, "Created"},       {2, "Deleted"},
                 {3, "Modified"}, {4, "Unknown Event"}, {-1, "Unknown Event"}};
    for (const auto& c : codes)
        EXPECT_EQ(logs::MonitorDataSource::stringForMonitorEvent(c.code), QString::fromUtf8(c.text))
            << c.code;
}
