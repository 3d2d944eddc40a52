#include "SplitViewFixtures.h"

#include "widgets/KQSplitView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

QString screenshotPath(const QString& name) {
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace

TEST(SplitViewLayoutLook, ThreePanesWithANestedSplitViewAndOneCollapsed) {
    QWidget window;
    window.resize(720, 420);
    auto* split = new KQSplitView(&window);
    split->setGeometry(window.rect());
    const QPalette palette = window.palette();
    split->setDivider(paletteDivider(palette, 9));
    split->setBackground(palette.color(QPalette::Window));

    auto* list = new QListWidget;
    list->addItems({"Documents to backup", "Photos to archive", "Music mirror", "Mail folders"});
    list->resize(220, 420);
    split->addSubview(list);

    auto* nested = new KQSplitView;
    nested->resize(260, 420);
    split->addSubview(nested);
    auto* log = new QPlainTextEdit(QStringLiteral("Previewing Documents to backup\n"
                                                  "3 files to copy, 1 to delete"));
    log->resize(260, 240);
    nested->addSubview(log);
    auto* details = new QLabel(QStringLiteral("Last run: 12 files copied"));
    details->setAlignment(Qt::AlignCenter);
    details->resize(260, 171);
    nested->addSubview(details);

    auto* settings = new QLabel(QStringLiteral("Settings"));
    settings->resize(222, 420);
    KQSplitSubview* settingsPane = split->addSubview(settings);
    settingsPane->setCanCollapse(true);
    window.show();
    split->adjustSubviews();
    ASSERT_EQ(extents(*split), (QList<int>{220, 260, 222}));

    settingsPane->collapse();
    split->display();
    EXPECT_TRUE(settingsPane->isCollapsed());
    EXPECT_EQ(extents(*split)[0] + extents(*split)[1], 720 - 2 * 9);

    const QString path = screenshotPath(QStringLiteral("split-view.png"));
    ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
}
