/*
 * Writes a picture of the log tree, with one clean run and one with warnings and errors, for a
 * person to look at; the test itself checks only that the view appears and the file is saved. Both
 * runs are written through the fixture, read to the end in one reading context and shown by the
 * model in a real QTreeView. The delegate lets the style paint each row without text and then
 * draws names, event lines and counts over it.
 */
#include "LogTreeFixture.h"

#include "core/codes/EventCodes.h"
#include "widgets/SmallSystemFont.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

using namespace vorn;

namespace {

using LogTreeScreenshot = test::LogTreeFixture;

constexpr quint8 kCopy = 3, kDelete = 2, kError = 5, kDirectory = 6;

// Draws the rows as the log window does: the name's event lines in the small font below it, and
// the counts column's pictures and numbers, over the row's background and icon.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Blanks only the style's copy of the text; paint() takes the name from the index.
        option->text.clear();
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        QColor text = option.palette.color(QPalette::Text);
        if (const QVariant fg = index.data(Qt::ForegroundRole); fg.isValid())
            text = fg.value<QBrush>().color();
        if (index.column() == 1) {
            QPalette palette = option.palette;
            palette.setColor(QPalette::Text, text);
            const auto counts =
                index.data(logs::LogTreeModel::CountsRole).value<app::AttributedText>();
            const QSize size = counts.sizeHint();
            // Right-aligned, ending 4 pixels from the cell's edge, so counts of different widths
            // line up on the right.
            counts.paint(*painter,
                         QRect(option.rect.right() - size.width() - 4, option.rect.top(),
                               size.width(), option.rect.height()),
                         palette);
            return;
        }
        const QStringList lines = index.data().toString().split(u'\n');
        const int iconRoom = index.data(Qt::DecorationRole).value<QIcon>().isNull() ? 4 : 24;
        QRect line = option.rect.adjusted(iconRoom, 0, -2, 0);
        const QFont small = widgets::smallSystemFont(option.font);
        painter->save();
        painter->setPen(text);
        line.setHeight(17);
        painter->setFont(option.font);
        painter->drawText(line, Qt::AlignVCenter | Qt::AlignLeft, lines.first());
        painter->setFont(small);
        for (int i = 1; i < lines.size(); ++i) {
            // Moves by the height of the line above: 17 after the name, then the small height set
            // in the previous pass.
            line.translate(0, i == 1 ? 17 : line.height());
            line.setHeight(int(small.pointSizeF()) + 3);
            painter->drawText(line, Qt::AlignTop | Qt::AlignLeft,
                              QFontMetrics(small).elidedText(lines[i], Qt::ElideRight,
                                                             line.width()));
        }
        painter->restore();
    }
};

} // namespace

TEST_F(LogTreeScreenshot, AFinishedRunAndARunWithWarningsAndErrorsAreWrittenToAPicture) {
    script->setValue(u"name", QStringLiteral("Photos"));
    run->beginLogEntry(QStringLiteral("Holiday"), kDirectory);
    run->beginLogEntry(QStringLiteral("Holiday/beach.jpg"), kCopy);
    run->beginLogEntry(QStringLiteral("Holiday/sunset.jpg"), kCopy);
    run->beginLogEntry(QStringLiteral("notes.txt"), kDelete);
    // A fixed start time, which names the run's row, keeps that name from changing with each
    // picture.
    run->setStartTime(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    endRun();
    engine::RunLogWriting* clean = run;

    run = newRun();
    run->logGlobalEvent(event::kCouldntSaveCatalog);
    run->beginLogEntry(QStringLiteral("Taxes"), kDirectory);
    run->beginLogEntry(QStringLiteral("Taxes/2025.pdf"), kCopy);
    run->eventWithEventCode(event::kCopy);
    // With the success before it, this gives the item two event lines and a warning's oval.
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    run->beginLogEntry(QStringLiteral("Taxes/receipts.zip"), kError);
    run->eventWithEventCode(event::kCopyFailed);
    // 99 is the copy from the second root, one below the first root's 100.
    run->beginLogEntry(QStringLiteral("from-disk-b.txt"), 99);
    run->setStartTime(QDateTime(QDate(2026, 3, 15), QTime(18, 5)));
    endRun(model::kRunResultFailed);
    engine::RunLogWriting* troubled = run;

    reader = openContext(readerModel);
    QList<logs::LogTreeNode*> tops;
    for (engine::RunLogWriting* written : {troubled, clean}) {
        // reading() goes by the current run, so `run` has to be set first. The troubled run comes
        // first and stands on top.
        run = written;
        logs::RunLogReading* log = reading();
        readToEnd(log);
        tops << log;
    }
    showTops(tops);

    QTreeView view;
    view.setModel(model.get());
    // The view doesn't take over a delegate set on it; being its child is what gets it deleted.
    view.setItemDelegate(new RowDelegate(&view));
    view.setHeaderHidden(true);
    // Off, or the counts column would be stretched; the name column takes what its 150 pixels
    // leave.
    view.header()->setStretchLastSection(false);
    view.header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view.header()->resizeSection(1, 150);
    // Rows with event lines are taller, and uniform heights would give them all the first row's.
    view.setUniformRowHeights(false);
    view.expandAll();
    view.resize(640, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(50);

    // The variable has to be set, as an empty value would put the folder at the root of the file
    // system.
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/log-tree.png");
    EXPECT_TRUE(view.grab().save(path)) << path.toStdString();
}
