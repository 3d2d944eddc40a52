/*
 * Pins the folder name that archiveFolderName derives from a mode and a local time: down to the
 * second, the day, the week's Sunday, the month, or no name at all.
 */
#include "engine/runlog/ArchiveFolderName.h"

#include <gtest/gtest.h>

using namespace vorn::engine;

TEST(ArchiveFolderName, NamesTheFolderByArchiveMode) {
    const QDateTime wednesday(QDate(2024, 1, 10), QTime(9, 5, 7), Qt::LocalTime);
    const QDateTime sunday(QDate(2024, 1, 7), QTime(23, 59, 59), Qt::LocalTime);
    struct Case {
        int mode;
        QDateTime now;
        std::optional<QString> expected;
    };
    // Mode 2 steps back to the latest Sunday, and a Sunday stays itself. Saturday 2 March 2024
    // goes back six days, across the leap day, to 25 February.
    const Case cases[] = {
        {0, wednesday, QStringLiteral("2024-01-10 09.05.07")},
        {1, wednesday, QStringLiteral("2024-01-10")},
        {2, wednesday, QStringLiteral("2024-01-07")},
        {2, sunday, QStringLiteral("2024-01-07")},
        {2, QDateTime(QDate(2024, 3, 2), QTime(12, 0), Qt::LocalTime),
         QStringLiteral("2024-02-25")},
        {3, wednesday, QStringLiteral("2024-01")},
        {4, wednesday, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto name = archiveFolderName(c.mode, c.now);
        // Mode 4 succeeds with an empty optional, which callers must tell apart from the error an
        // unknown mode gives.
        ASSERT_TRUE(name.ok()) << c.mode;
        EXPECT_EQ(name.value(), c.expected) << c.mode << " " << c.now.toString().toStdString();
    }
}

TEST(ArchiveFolderName, AnUnknownModeIsAnErrorNotACrash) {
    EXPECT_FALSE(archiveFolderName(5, QDateTime::currentDateTime()).ok());
    EXPECT_FALSE(archiveFolderName(-1, QDateTime::currentDateTime()).ok());
}
