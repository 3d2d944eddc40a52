#include "ReaderFixture.h"

#include "app/roots/FileTypeIconTheme.h"
#include "app/roots/NamedImages.h"
#include "support/ProcessSignal.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QTest>

#include <csignal>

using namespace vorn;
using test::itemAt;

namespace {

using LogItemsIcon = test::ReaderFixture;

constexpr quint8 kCopy = 3;

QImage pixels(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST_F(LogItemsIcon, UnderAThemeWithoutFileTypesRowsShowTheirTypesIconsFromAnInstalledTheme) {
    // A bare window manager's session: the theme that holds no icons of file types.
    const QString theme = QIcon::themeName(), fallback = QIcon::fallbackThemeName();
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));

    const QString source = dir.filePath("source");
    ASSERT_TRUE(QDir().mkpath(source + "/folder"));
    for (const char* file : {"notes.txt", "picture.png", "README"})
        QFile(source + u'/' + QLatin1String(file)).open(QIODevice::WriteOnly);
    addRoot(source, true);
    const QStringList names = {"folder", "notes.txt", "picture.png", "README"};
    for (const QString& name : names)
        run->beginLogEntry(name, kCopy);
    endRun();
    logs::RunLogReading* log = readRun();
    int looked = 0;
    QObject::connect(log, &logs::RunLogReading::itemIconChanged, [&](logs::LogItem*) { ++looked; });
    for (const QString& name : names)
        itemAt(log->rootLogItem(), name)->icon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked == names.size(); }, 60000));

    EXPECT_FALSE(app::ensureFileTypeIcons().isEmpty()) << "an installed theme stands in";
    const QImage unknown = pixels(app::namedIcon(QStringLiteral("Unknown64")));
    const struct {
        const char* name;
        const char*
            icon; // the type's icon as the shared MIME database names it, or its generic one
    } cases[] = {{"folder", "folder"},
                 {"notes.txt", "text-x-generic"},
                 {"picture.png", "image-x-generic"},
                 {"README", "text-x-generic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage shown =
            pixels(itemAt(log->rootLogItem(), QString::fromLatin1(c.name))->icon());
        EXPECT_FALSE(shown.isNull());
        EXPECT_NE(shown, unknown);
        EXPECT_EQ(shown, pixels(QIcon::fromTheme(QString::fromLatin1(c.icon))));
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
}

TEST_F(LogItemsIcon, RowsOnAHungMountGetTheirIconsWithoutHoldingUpTheWindow) {
    VORN_SKIP_UNLESS_ROOT();
    const QString source = dir.filePath("source"), mountPoint = dir.filePath("mount");
    ASSERT_TRUE(QDir().mkpath(source + "/folder") && QDir().mkpath(mountPoint));
    QFile(source + "/notes.txt").open(QIODevice::WriteOnly);
    test::MountPointGuard unmount(mountPoint);
    if (const std::optional<QString> why = test::mountFuseView(source, mountPoint))
        GTEST_SKIP() << why->toStdString();
    test::ContinueOnExit server{test::fuseServerOf(mountPoint)};
    ASSERT_GT(server.pid, 0);

    addRoot(mountPoint, true);
    const QStringList names = {"folder", "notes.txt", "picture.png", "README", "gone.txt"};
    for (const QString& name : names)
        run->beginLogEntry(name, kCopy);
    endRun();
    logs::RunLogReading* log = readRun();
    QList<logs::LogItem*> withFileIcons;
    QObject::connect(log, &logs::RunLogReading::itemIconChanged,
                     [&](logs::LogItem* item) { withFileIcons << item; });

    ASSERT_TRUE(test::signalProcess(server.pid, SIGSTOP)); // every look at the mount now hangs
    // Rows are drawn while a zero-delay timer keeps firing: each firing shows the next row.
    QElapsedTimer sinceLast;
    qint64 longestGap = 0;
    int shown = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (sinceLast.isValid()) longestGap = std::max(longestGap, sinceLast.elapsed());
        sinceLast.start();
        logs::LogItem* item = itemAt(log->rootLogItem(), names[shown % names.size()]);
        EXPECT_FALSE(item->icon().isNull()) << item->name().toString().toStdString();
        if (++shown == 2000) loop.quit();
    });
    tick.start();
    loop.exec();
    // A lookup made on the main thread would hold a firing for a second or more.
    EXPECT_LT(longestGap, 500);
    EXPECT_TRUE(withFileIcons.isEmpty());

    test::signalProcess(server.pid, SIGCONT);
    // The mount answers again: the items that are there get their files' icons.
    QElapsedTimer waited;
    waited.start();
    while (withFileIcons.size() < 2 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QTest::qWait(300);                  // time for an answer that should not come
    EXPECT_EQ(withFileIcons.size(), 2); // folder and notes.txt; the others are not there
    EXPECT_TRUE(withFileIcons.contains(itemAt(log->rootLogItem(), "folder")));
}
