#include "core/util/DateComparison.h"
#include "core/util/PathResolution.h"
#include "core/util/ProcessList.h"
#include "core/util/ServerURL.h"
#include "core/util/UniqueID.h"

#include "support/TempDir.h"

#include <QFile>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorn;

TEST(UniqueID, NewIdentifiersAreCanonicalUpperCase) {
    const QString id = newUniqueID();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_TRUE(isCanonicalUuid(id));
    EXPECT_NE(id, newUniqueID());
}

TEST(UniqueID, OnlyCanonicalFormsNameFiles) {
    EXPECT_TRUE(isCanonicalUuid(QStringLiteral("0a1b2c3d-4E5F-6789-abcd-EF0123456789")));
    for (const char* bad :
         {"", "../../etc/passwd", "0A1B2C3D-4E5F-6789-ABCD-EF012345678",
          "0A1B2C3D-4E5F-6789-ABCD-EF01234567890", "0A1B2C3D_4E5F-6789-ABCD-EF0123456789",
          "0A1B2C3D-4E5F-6789-ABCD-EF012345678/", "{A1B2C3D-4E5F-6789-ABCD-EF01234567}"})
        EXPECT_FALSE(isCanonicalUuid(QString::fromLatin1(bad))) << bad;
}

TEST(ServerURL, FormsUrlsForServerVolumes) {
    struct Case {
        const char *scheme, *user, *password, *host, *path, *expected;
    };
    const Case cases[] = {
        {"afp", "me", "", "fe80::1", "/Share", "afp://me@[fe80::1]/Share"},
        {"afp", "me", "", "[fe80::1]", "Share", "afp://me@[fe80::1]/Share"},
        {"smb", "", "", "server", "//a b/c", "smb://server/a%20b/c"},
        {"smb", "me", "pw", "server", "/Share", "smb://me:pw@server/Share"},
        // Separators inside the user name or password must not split the URL.
        {"smb", "dom@me", "p:w/x@y", "server", "/S", "smb://dom%40me:p%3Aw%2Fx%40y@server/S"},
        {"smb", "J\xc3\xb6rg", "", "server", "/S", "smb://J%C3%B6rg@server/S"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(properlyFormattedURL(QString::fromUtf8(c.scheme), QString::fromUtf8(c.user),
                                       QString::fromUtf8(c.password), QString::fromUtf8(c.host),
                                       QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.expected));
}

TEST(DateComparison, DatesWithinTheSlopAreTheSame) {
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    EXPECT_EQ(compareWithSlop(base, base.addMSecs(4900), 5), 0);
    EXPECT_EQ(compareWithSlop(base.addMSecs(4900), base, 5), 0);
    EXPECT_EQ(compareWithSlop(base, base.addMSecs(5100), 5), -1);
    EXPECT_EQ(compareWithSlop(base.addMSecs(5100), base, 5), 1);
    EXPECT_EQ(compareWithSlop(base, base.addMSecs(1), 0), -1);
}

// The slop is counted to the millisecond at every distance, before 1970 and across the whole
// range of instants too, where the difference itself leaves a 64-bit integer's range.
TEST(DateComparison, SlopCountsToTheMillisecondAtAnyDistance) {
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr quint64 kAnySlop = std::numeric_limits<quint64>::max();
    const struct {
        qint64 first;
        qint64 second;
        quint64 slop;
        int expected;
    } cases[] = {
        {0, 5000, 5, 0},
        {0, 5001, 5, -1},
        {5001, 0, 5, 1},
        {-6500, -1500, 5, 0},
        {-6501, -1500, 5, -1},
        {-1, 0, 0, -1},
        {kMin, kMax, 0, -1},
        {kMax, kMin, 0, 1},
        {kMax, kMin, kAnySlop, 0},
        {kMax, kMax - 1000, 1, 0},
        {kMin, kMin + 1001, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " / " + std::to_string(c.second));
        EXPECT_EQ(compareWithSlop(ComparedDate::fromMSecsSinceEpoch(c.first),
                                  ComparedDate::fromMSecsSinceEpoch(c.second), c.slop),
                  c.expected);
    }
}

// Decisions compare dates without making them: every answer must be the one the dates
// themselves give, for missing dates and dates in any time zone or offset too.
TEST(DateComparison, ComparedDatesAnswerAsTheDatesThemselves) {
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const QDateTime dates[] = {
        QDateTime(),
        base,
        base.addMSecs(1),
        base.addMSecs(5000),
        base.addMSecs(-5001),
        base.toLocalTime(),
        base.toOffsetFromUtc(3600),
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-1, Qt::LocalTime),
    };
    // How dates were compared with slop before: through their milliseconds, a missing date's
    // included.
    const auto slopOfDates = [](const QDateTime& a, const QDateTime& b, quint64 slop) {
        const double seconds = (a.toMSecsSinceEpoch() - b.toMSecsSinceEpoch()) / 1000.0;
        if (std::fabs(seconds) <= double(slop)) return 0;
        return seconds < 0 ? -1 : 1;
    };
    for (const QDateTime& a : dates) {
        for (const QDateTime& b : dates) {
            SCOPED_TRACE((a.toString(Qt::ISODateWithMs) + " / " + b.toString(Qt::ISODateWithMs))
                             .toStdString());
            const ComparedDate ca(a);
            const ComparedDate cb(b);
            EXPECT_EQ(ca == cb, a == b);
            EXPECT_EQ(ca < cb, a < b);
            EXPECT_EQ(ca > cb, a > b);
            for (quint64 slop : {0, 5})
                EXPECT_EQ(compareWithSlop(ca, cb, slop), slopOfDates(a, b, slop));
        }
        EXPECT_EQ(ComparedDate(a).toDateTime(), a);
        EXPECT_EQ(ComparedDate(a).isValid(), a.isValid());
    }
}

TEST(ProcessList, FindsThisProcess) {
    auto processes = processList();
    ASSERT_TRUE(processes.ok()) << processes.error().toString().toStdString();
    bool found = false;
    for (const ProcessInfo& p : processes.value())
        if (p.pid == getpid()) {
            found = true;
            EXPECT_EQ(p.parentPid, getppid());
            EXPECT_EQ(p.realUid, getuid());
            EXPECT_FALSE(p.command.isEmpty());
        }
    EXPECT_TRUE(found);
}

TEST(PathResolution, FollowsLinkChainsAndReportsIt) {
    test::TempDir dir;
    const QString target = dir.writeFile(QStringLiteral("target"), "x");
    QFile::link(target, dir.filePath(QStringLiteral("one")));
    QFile::link(dir.filePath(QStringLiteral("one")), dir.filePath(QStringLiteral("two")));
    bool resolved = false;
    EXPECT_EQ(resolvePathAliasesAndLinks(dir.filePath(QStringLiteral("two")), &resolved), target);
    EXPECT_TRUE(resolved);
    EXPECT_EQ(resolvePathAliasesAndLinks(target, &resolved), target);
    EXPECT_FALSE(resolved);

    QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling")));
    EXPECT_EQ(resolvePathAliasesAndLinks(dir.filePath(QStringLiteral("dangling")), &resolved),
              dir.filePath(QStringLiteral("dangling")));
    EXPECT_TRUE(resolved);
}
